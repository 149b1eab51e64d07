// The disc and its membrane without a canvas: the rings and triangles for
// both densities, the weights from the middle to the rim, the membrane's
// colours against the boundary colours it is made from, and the texture
// coordinates of circles partly outside the picture, mirrored or turned.
#include "apps/Vellora/tools/patch/CircleProperties.h"
#include "apps/Vellora/tools/patch/CircularMesh.h"
#include "apps/Vellora/tools/patch/PatchPicture.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <set>

namespace {

// A picture whose colour is known everywhere: red rises to the right, green
// downwards, blue is constant.
cv::Mat ramps(int width, int height)
{
    // The ramp's divisions need a width and height of at least 2; with them, red runs from 0 at x
    // = 0 to 255 at x = width - 1, e.g. 130 * 255 / 199 truncates to 166 in a 200-wide picture.
    cv::Mat picture(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec4b>(y, x) = {static_cast<unsigned char>(x * 255 / (width - 1)),
                static_cast<unsigned char>(y * 255 / (height - 1)), 90, 255};
    return picture;
}

// The counts one density must give: vertices, triangles (each three indices) and rim samples.
struct LevelsCase {
    const CircularMesh::Levels* levels;
    std::size_t vertices, triangles, rim;
};

TEST(CircularMeshTest, TheDiscHasItsRingsTrianglesAndRimForBothDensities)
{
    for (const LevelsCase& c : {LevelsCase {&CircularMesh::kLevels, 2041, 3056, 1024},
             LevelsCase {&CircularMesh::kOlderGPULevels, 249, 368, 128}}) {
        const CircularMesh mesh({256, 256}, 1, *c.levels);
        EXPECT_EQ(mesh.vertices().size(), c.vertices);
        EXPECT_EQ(mesh.indices().size(), 3 * c.triangles);
        EXPECT_EQ(mesh.sampleCoords().size(), c.rim);
        // Indices are 16-bit, so the set shows both that every vertex is referenced and, through
        // its largest member, that none points past the vertex array.
        std::set<std::uint16_t> used(mesh.indices().begin(), mesh.indices().end());
        EXPECT_EQ(used.size(), c.vertices) << "every vertex belongs to a triangle";
        EXPECT_LT(*used.rbegin(), c.vertices);
        // Counter-clockwise, none degenerate, and together they tile the unit disc's polygon.
        double area = 0;
        for (std::size_t t = 0; t < mesh.indices().size(); t += 3) {
            const cv::Vec2f a = mesh.vertices()[mesh.indices()[t]], b = mesh.vertices()[mesh.indices()[t + 1]],
                            d = mesh.vertices()[mesh.indices()[t + 2]];
            // The cross product of the two edges from a; it is positive only when a, b, d wind
            // counter-clockwise in the mesh's coordinates.
            const double signedArea = 0.5 * ((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]));
            ASSERT_GT(signedArea, 0) << "triangle " << t / 3;
            area += signedArea;
        }
        const double rim = static_cast<double>(c.rim);
        // A regular polygon with n corners on the unit circle has area n/2 * sin(2π/n). For 1024
        // rim vertices that is about 3.14157, so a triangle missing or counted twice would show.
        EXPECT_NEAR(area, 0.5 * rim * std::sin(2 * M_PI / rim), 1e-4) << "no gap, no overlap";
        for (const cv::Point3f& p : mesh.sampleCoords())
            EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-6);
    }
    // These are 1 - ((8 - ring) / 8)^2 in sixty-fourths (15/64, 28/64 … 64/64), so the rings crowd
    // towards the rim, where ring 8 lies on it.
    const float radii[] = {0.234375f, 0.4375f, 0.609375f, 0.75f, 0.859375f, 0.9375f, 0.984375f, 1};
    for (int ring = 1; ring <= 8; ++ring)
        EXPECT_FLOAT_EQ(CircularMesh::vertexRadius(ring, 9), radii[ring - 1]);
}

TEST(CircularMeshTest, WeightsAreFullInsideAndFallToATenthAtTheRim)
{
    // The expected weight per ring for one density; the weight is read from each colour's alpha
    // channel.
    struct Case {
        const CircularMesh::Levels* levels;
        std::vector<float> weights;  // ring 1 outwards
    };
    for (const Case& c : {Case {&CircularMesh::kLevels, {1, 1, 1, 1, 1, 1, 0.55f, 0.1f}},
             Case {&CircularMesh::kOlderGPULevels, {1, 1, 1, 0.55f, 0.1f}}}) {
        const CircularMesh mesh({64, 64}, 1, *c.levels);
        // Vertex 0 is the centre, and ringStart and ringSize give each ring's slice of the same
        // vertex array.
        EXPECT_FLOAT_EQ(mesh.colors()[0][3], 1);
        for (int ring = 1; ring <= static_cast<int>(c.weights.size()); ++ring) {
            const int start = CircularMesh::ringStart(ring);
            for (int i = start; i < start + CircularMesh::ringSize(ring, *c.levels); ++i)
                ASSERT_NEAR(mesh.colors()[i][3], c.weights[ring - 1], 1e-6) << "ring " << ring;
        }
    }
}

TEST(CircularMeshTest, TheMembraneMeetsTheBoundaryDifferenceAtTheRimAndIsSmoothInside)
{
    const PatchPicture picture(ramps(200, 160));
    CircularMesh mesh({200, 160}, 1, CircularMesh::kLevels);
    // The source is turned and mirrored, so the rim samples on the two sides are not at matching
    // offsets; the check below still holds sample by sample.
    const CircleProperties target {{130, 80}, 20, 0, false}, source {{60, 70}, 20, 0.4, true};
    mesh.updateModelviewMatrices(source.modelview(), target.modelview(), picture);

    // The outermost ring's vertices come in the same order as the rim samples, so rim vertex i
    // carries target minus source boundary value i in its RGB.
    const int rim = CircularMesh::kLevels.meshLevels - 1, rimStart = CircularMesh::ringStart(rim);
    ASSERT_EQ(mesh.targetBoundaryValues().size(), mesh.sampleCoords().size());
    for (std::size_t i = 0; i < mesh.sampleCoords().size(); ++i) {
        const cv::Vec4f expected = mesh.targetBoundaryValues()[i] - mesh.sourceBoundaryValues()[i];
        for (int c = 0; c < 3; ++c)
            ASSERT_FLOAT_EQ(mesh.colors()[rimStart + i][c], expected[c]) << "rim vertex " << i;
    }
    // The target lies 70 texels right and 10 down of the source: red is
    // 70 * 255/199 levels higher there, green 10 * 255/159, blue the same.
    const cv::Vec4f centre = mesh.colors()[0];
    EXPECT_NEAR(centre[0] * 255, 70 * 255.0 / 199, 2.5);
    EXPECT_NEAR(centre[1] * 255, 10 * 255.0 / 159, 2.5);
    // Blue is 90 everywhere in the ramps, so no difference can arise in it.
    EXPECT_NEAR(centre[2], 0, 1e-6);
    // Inside, neighbours along a ring differ by little (the inner rings have few, far apart).
    for (int ring = 4; ring < rim; ++ring) {
        const int start = CircularMesh::ringStart(ring), size = CircularMesh::ringSize(ring, CircularMesh::kLevels);
        for (int i = 0; i < size; ++i)
            ASSERT_LT(cv::norm(mesh.colors()[start + i] - mesh.colors()[start + (i + 1) % size]), 0.02) << ring;
    }
    // A linear ramp's mean around a circle equals its value at the centre: for (130, 80) that is
    // 130 * 255/199 ≈ 166.6 red and 80 * 255/159 ≈ 128.3 green.
    const cv::Vec4f average = mesh.targetBoundaryAverageColor();
    EXPECT_NEAR(average[0] * 255, 130 * 255.0 / 199, 1.5);
    EXPECT_NEAR(average[1] * 255, 80 * 255.0 / 159, 1.5);
}

TEST(CircularMeshTest, CirclesOutsideThePictureReadMirroredCoordinatesAndSamplesInsideIt)
{
    struct Case {
        float u, expected;
    };
    // The mapping has period 2. 1.25 reflects off 1 to 0.75, -0.25 off 0 to 0.25, and 2.25 is a
    // whole period past 0.25.
    for (const Case& c : {Case {0.25f, 0.25f}, Case {1.25f, 0.75f}, Case {-0.25f, 0.25f}, Case {2.25f, 0.25f},
             Case {-1.25f, 0.75f}, Case {1, 1}, Case {0, 0}})
        EXPECT_NEAR(CircularMesh::mirroredCoordinate(c.u), c.expected, 1e-6) << c.u;

    const PatchPicture picture(ramps(100, 80));
    CircularMesh mesh({100, 80}, 1, CircularMesh::kOlderGPULevels);
    // The source hangs over the top-left corner by most of its size; the target sits in a corner.
    const CircleProperties source {{-15, -10}, 30, 1.0, false}, target {{100, 80}, 30, 0, false};
    mesh.updateModelviewMatrices(source.modelview(), target.modelview(), picture);
    for (const auto* coordinates : {&mesh.sourceTexCoords(), &mesh.targetTexCoords()})
        for (const cv::Vec2f& uv : *coordinates) {
            ASSERT_GE(uv[0], 0);
            ASSERT_LE(uv[0], 1);
            ASSERT_GE(uv[1], 0);
            ASSERT_LE(uv[1], 1);
        }
    for (const cv::Vec4f& colour : mesh.colors())
        for (int c = 0; c < 4; ++c)
            ASSERT_TRUE(std::isfinite(colour[c]));
    // A mirrored read of the picture's own colours: the corner's texel value, not black.
    EXPECT_GT(mesh.targetBoundaryAverageColor()[0], 0.5f);
}

TEST(CircularMeshTest, MirroringTwiceAndWholeTurnsGiveBackTheSameCopyAndOnlyChangesAreSampled)
{
    const PatchPicture picture(ramps(120, 120));
    CircularMesh mesh({120, 120}, 1, CircularMesh::kOlderGPULevels);
    CircleProperties source {{40, 40}, 15, 0.3, false};
    const CircleProperties target {{80, 80}, 15, 0, false};
    mesh.updateModelviewMatrices(source.modelview(), target.modelview(), picture);
    const auto plain = mesh.sourceTexCoords();
    // With kOlderGPULevels each side has 128 rim samples, so a first update reads 256.
    const auto sampled = mesh.sampledTexels();
    EXPECT_EQ(sampled, 2 * mesh.sampleCoords().size()) << "both sides sampled once";
    mesh.updateModelviewMatrices(source.modelview(), target.modelview(), picture);
    EXPECT_EQ(mesh.sampledTexels(), sampled) << "nothing moved, nothing read";

    source.flipped = true;
    mesh.updateModelviewMatrices(source.modelview(), target.modelview(), picture);
    // Flipping changes only the source matrix, so the count rises by one side's 128 to 384.
    EXPECT_EQ(mesh.sampledTexels(), sampled + mesh.sampleCoords().size()) << "only the moved side is read";
    EXPECT_NE(mesh.sourceTexCoords(), plain);
    source.flipped = false;
    // Turns add up in float, so the coordinates agree only within 1e-4, not exactly.
    source.rotation += 6 * M_PI;  // three whole turns
    mesh.updateModelviewMatrices(source.modelview(), target.modelview(), picture);
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_LT(cv::norm(mesh.sourceTexCoords()[i] - plain[i]), 1e-4) << i;
}

TEST(CircularMeshTest, CirclesAreClampedToThePicture)
{
    struct Case {
        CircleProperties circle;
        double scale;
        CircleProperties expected;
    };
    const QBSize pixels {400, 300};
    for (const Case& c : {
             // At scale 1 the centre is clamped into 400x300 and the radius to 300, the shorter
             // side. A radius of 0.01 rises to 1.
             Case {{{-5, 320}, 1000, 0, false}, 1, {{0, 300}, 300, 0, false}},
             Case {{{50, 50}, 0.01, 0, true}, 1, {{50, 50}, 1, 0, true}},
             Case {{{500, 10}, 1000, 9, false}, 2, {{200, 10}, 75, 9, false}},  // min(200, 150) / 2
             Case {{{10, 10}, 0.1, 0, false}, 2, {{10, 10}, 0.5, 0, false}},
         }) {
        EXPECT_EQ(c.circle.clampedTo(pixels, c.scale), c.expected);
    }
}

}  // namespace
