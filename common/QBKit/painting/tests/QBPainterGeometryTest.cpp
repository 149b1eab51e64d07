// Where a segment's sample points lie and the strip that stands for them.
#include "common/QBKit/painting/QBBrush.h"
#include "common/QBKit/painting/QBPainterStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(QBPainterGeometryTest, SamplePointsFollowTheStepAndAddTheEndOnlyBeyondOneUnit)
{
    struct Case {
        const char* name;
        QBPoint p, q;
        double step;
        std::vector<QBPoint> expected;
    };
    // A zero-length segment and one 0.8 long give only the start. 1.5 at step 1 is split evenly
    // into two steps of 0.75 and keeps its end. A 3-4-5 diagonal of length 10 at step 5 gives (3,
    // 4) midway.
    const Case cases[] = {
        {"a tap gives its one point", {5, 5}, {5, 5}, 1, {{5, 5}}},
        {"0.8 apart: the start only", {0, 0}, {0.8, 0}, 1, {{0, 0}}},
        {"1.5 apart, step 1: 0, 0.75 and the end", {0, 0}, {1.5, 0}, 1, {{0, 0}, {0.75, 0}, {1.5, 0}}},
        {"diagonal 10 apart, step 5", {0, 0}, {6, 8}, 5, {{0, 0}, {3, 4}, {6, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QBPoint> points;
        // points starts empty, so the check sees exactly what the call appends.
        QBAppendSamplePoints(points, c.p, c.q, c.step);
        // ASSERT ends the whole test, not just this case, so the loop below never indexes past the
        // shorter vector.
        ASSERT_EQ(points.size(), c.expected.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x, c.expected[i].x, 1e-9);
            EXPECT_NEAR(points[i].y, c.expected[i].y, 1e-9);
        }
    }
}

TEST(QBPainterGeometryTest, SegmentsAreClippedToTheReachableArea)
{
    // The rectangle starts at (-5, -5) with width 110 and height 60, so x reaches 105. That is why
    // the far-away horizontal case clips to -5 and 105.
    const QBRect bounds {-5, -5, 110, 60};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QBPoint p, q;
        bool inside;
        QBPoint clippedP, clippedQ;
    };
    const Case cases[] = {
        {"inside stays", {10, 10}, {20, 30}, true, {10, 10}, {20, 30}},
        {"across from far away", {-1e9, 20}, {1e9, 20}, true, {-5, 20}, {105, 20}},
        {"wholly outside", {-1e6, -1e6}, {-1e6 + 5, -1e6}, false, {}, {}},
        {"a tap outside", {200, 200}, {200, 200}, false, {}, {}},
        {"not a number", {nan, 3}, {4, 4}, false, {}, {}},
        {"infinite", {0, 0}, {std::numeric_limits<double>::infinity(), 0}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBPoint p = c.p, q = c.q;
        ASSERT_EQ(QBClipSegmentToRect(p, q, bounds), c.inside);
        // Clipped points are checked only for segments that are kept. Rejected ones, including
        // those with NaN or infinite coordinates, only have to return false.
        if (!c.inside)
            continue;
        EXPECT_NEAR(p.x, c.clippedP.x, 1e-6);
        EXPECT_NEAR(p.y, c.clippedP.y, 1e-6);
        EXPECT_NEAR(q.x, c.clippedQ.x, 1e-6);
        EXPECT_NEAR(q.y, c.clippedQ.y, 1e-6);
    }
}

// Twice the triangle's signed area (a cross product); it is positive when a, b, c run
// counter-clockwise with y up.
double signedArea(const QBPainterVertex& a, const QBPainterVertex& b, const QBPainterVertex& c)
{
    return (b.position[0] - a.position[0]) * (c.position[1] - a.position[1])
        - (b.position[1] - a.position[1]) * (c.position[0] - a.position[0]);
}

TEST(QBPainterGeometryTest, StripsCoverTheSegmentWithCapsAndWindCounterClockwise)
{
    // The first two channels differ so that per-channel scaling shows: the first vertex carries
    // half of each, 0.25 and 0.125.
    const QBPainterIntensity intensity {0.5f, 0.25f, 1, 1};
    struct Case {
        const char* name;
        std::vector<QBPoint> points;
        size_t vertices;
        float innerWeight;  // intensity factor at inner points
    };
    // The counts are two vertices per point, and four for a tap.
    const Case cases[] = {
        {"tap", {{10, 10}}, 4, 0},
        {"two points", {{0, 0}, {10, 0}}, 4, 0},
        {"five points to the left and down", {{40, 40}, {30, 45}, {20, 50}, {10, 55}, {0, 60}}, 10, 2},
        {"four points up", {{5, 40}, {5, 30}, {5, 20}, {5, 10}}, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The range passed covers every point, from 0 through b.
        const auto b = static_cast<unsigned>(c.points.size() - 1);
        const QBPainterStrip strip = QBBuildPainterStrip(c.points, 0, b, 8, 1, intensity);
        ASSERT_EQ(strip.vertices.size(), c.vertices);
        // Odd triangles have their first two vertices swapped back, so a strip whose triangles all
        // face the same way gives a positive area for each.
        for (size_t i = 2; i < strip.vertices.size(); ++i) {
            // Strip triangles alternate their vertex order.
            const double area = i % 2 == 0 ? signedArea(strip.vertices[i - 2], strip.vertices[i - 1], strip.vertices[i])
                                            : signedArea(strip.vertices[i - 1], strip.vertices[i - 2], strip.vertices[i]);
            EXPECT_GT(area, 0) << "triangle " << i - 2;
        }
        EXPECT_FLOAT_EQ(strip.vertices.front().intensity[0], 0.25f);
        EXPECT_FLOAT_EQ(strip.vertices.front().intensity[1], 0.125f);
        EXPECT_FLOAT_EQ(strip.vertices.back().texcoord[1], 1.0f);
        // Only strips with inner points have a vertex 2 that is not an end. It carries the channel
        // times innerWeight: 0.5 x 2 = 1.
        if (c.vertices > 4)
            EXPECT_FLOAT_EQ(strip.vertices[2].intensity[0], 0.5f * c.innerWeight);
    }
}

TEST(QBPainterGeometryTest, ATapIsOneBrushSquarePointingDown)
{
    const QBPainterStrip strip = QBBuildPainterStrip({{20, 30}}, 0, 0, 10, 2, {1, 1, 1, 1});
    ASSERT_EQ(strip.vertices.size(), 4u);
    // r = 10 x the brush's reach (1.25) x 0.5 / 2 = 3.125 painter units; direction (0, 1).
    EXPECT_FLOAT_EQ(strip.vertices[0].position[1], 26.875f);
    EXPECT_FLOAT_EQ(strip.vertices[3].position[1], 33.125f);
    EXPECT_FLOAT_EQ(std::abs(strip.vertices[1].position[0] - strip.vertices[0].position[0]), 6.25f);
    // Width in pixels times length: pointSize x reach x scale x 2r (156.25).
    EXPECT_EQ(strip.pixelEstimate, 156u);
}

TEST(QBPainterGeometryTest, BrushFactoriesFillFromTheDistanceToTheCentre)
{
    // Radius 2 gives a 5 x 5 brush. Texel (2, 0) lies exactly 2 from the centre and takes the
    // value 0.5. The corner (0, 0), about 2.83 away, stays 0.
    const auto solid = QBBrush::solidBrushWithRadius(2, 0.5);
    ASSERT_EQ(solid->brush().rows, 5);
    EXPECT_EQ(solid->size().width, 5);
    EXPECT_FLOAT_EQ(solid->brush()(2, 0), 0.5f);
    EXPECT_FLOAT_EQ(solid->brush()(0, 0), 0.0f);
    // The centre takes the peak 2. One texel away it is 2 x exp(-0.5), which is exp(-d²/2) for d =
    // 1 scaled by the peak.
    const auto gaussian = QBBrush::gaussianBrushWithRadius(3, 1, 2);
    EXPECT_FLOAT_EQ(gaussian->brush()(3, 3), 2.0f);
    EXPECT_NEAR(gaussian->brush()(3, 4), 2 * std::exp(-0.5), 1e-6);
    // Two texels from the centre of a radius-4 brush: 1 - 2/4 = 0.5.
    const auto linear = QBBrush::linearBrushWithRadius(4, 1);
    EXPECT_FLOAT_EQ(linear->brush()(4, 6), 0.5f);
    // Distance 1 gives 1, distance 4 (the radius) gives 0, and distance 3, midway between 2 and 4,
    // gives half.
    const auto smooth = QBBrush::smoothstepBrushWithRadius(4, 2, 1);
    EXPECT_FLOAT_EQ(smooth->brush()(4, 5), 1.0f);
    EXPECT_FLOAT_EQ(smooth->brush()(4, 8), 0.0f);
    EXPECT_NEAR(smooth->brush()(4, 7), 0.5f, 1e-6);
}

}  // namespace
