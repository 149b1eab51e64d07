// The overlay drawers: the geometry of lines and rings, the style's limits,
// and what a circle looks like in a read-back frame at every zoom and screen
// scale (the outline keeps its width in pixels and its smooth edge).
#include "common/QBKit/painting/QBCircleDrawer.h"
#include "common/QBKit/painting/QBLineDrawer.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/testing/QBTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class QBStrokeDrawerTest : public QBGLTest {};

TEST(QBStrokeDrawerGeometryTest, RingsHaveOneVertexPairPerStepAndCloseWithAnOverlap)
{
    struct Case {
        double radius;
        size_t pairs;
    };
    // 2π·10 is raised to 100 steps; 2π·5000 is capped at 16000; 2π·100 ≈ 628.3 gives steps 0…629.
    for (const Case& c : {Case {10, 102}, Case {5000, 16002}, Case {100, 630}}) {
        SCOPED_TRACE(c.radius);
        const auto ring = QBCircleDrawer::ringVertices(c.radius, 6);
        ASSERT_EQ(ring.size(), 2 * c.pairs);
        // Outer then inner vertex at every step, the ring starting at angle 0.
        EXPECT_FLOAT_EQ(ring[0].position[0], static_cast<float>(c.radius + 3));
        EXPECT_FLOAT_EQ(ring[1].position[0], static_cast<float>(c.radius - 3));
        EXPECT_FLOAT_EQ(ring[0].offset, 3);
        EXPECT_FLOAT_EQ(ring[1].offset, -3);
        // Clockwise: the second step goes below the x axis.
        EXPECT_LT(ring[2].position[1], 0);
        // The last step has gone past the full turn.
        const auto& last = ring[ring.size() - 2];
        EXPECT_GT(std::atan2(-last.position[1], last.position[0]), 0);
    }
    EXPECT_TRUE(QBCircleDrawer::ringVertices(0, 6).empty());
    EXPECT_TRUE(QBCircleDrawer::ringVertices(std::numeric_limits<double>::quiet_NaN(), 6).empty());
}

TEST(QBStrokeDrawerGeometryTest, ASegmentIsExtendedByAPixelAndJoinsAreInvisible)
{
    const auto strip = QBLineDrawer::stripVertices({{0, 0}, {10, 0}}, 6);
    ASSERT_EQ(strip.size(), 8u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& vertex : strip) {
        minX = std::min(minX, vertex.position[0]);
        maxX = std::max(maxX, vertex.position[0]);
        minY = std::min(minY, vertex.position[1]);
        maxY = std::max(maxY, vertex.position[1]);
    }
    EXPECT_FLOAT_EQ(minX, -1);
    EXPECT_FLOAT_EQ(maxX, 11);
    EXPECT_FLOAT_EQ(minY, -3);
    EXPECT_FLOAT_EQ(maxY, 3);
    const float intensities[] = {0, 0, 1, 1, 1, 1, 0, 0};
    for (size_t i = 0; i < strip.size(); ++i)
        EXPECT_EQ(strip[i].intensity, intensities[i]) << i;

    EXPECT_EQ(QBLineDrawer::stripVertices({{0, 0}, {10, 0}, {10, 10}}, 6).size(), 16u);
    EXPECT_TRUE(QBLineDrawer::stripVertices({{3, 4}}, 6).empty());
    EXPECT_TRUE(QBLineDrawer::stripVertices({{3, 4}, {3, 4}}, 6).empty()) << "a point repeated has no direction";
}

TEST_F(QBStrokeDrawerTest, TheStyleKeepsItsLimits)
{
    QBCircleDrawer drawer;
    EXPECT_EQ(drawer.strokeColor(), (QBColor {1, 1, 1, 1}));
    EXPECT_EQ(drawer.shadowColor(), QBColor::grey(0.5f));
    EXPECT_DOUBLE_EQ(drawer.totalLineWidth(), 6);
    drawer.setOpacity(1.5);
    EXPECT_EQ(drawer.opacity(), 1);
    drawer.setOpacity(-1);
    EXPECT_EQ(drawer.opacity(), 0);
    drawer.setStrokeColor(QBColor::grey(0.3f, 0.2f));
    EXPECT_EQ(drawer.strokeColor(), (QBColor {0.3f, 0.3f, 0.3f, 1})) << "kept opaque";
    drawer.setStrokeColor({std::numeric_limits<float>::quiet_NaN(), 0, 0, 1});
    EXPECT_EQ(drawer.strokeColor(), (QBColor {0.3f, 0.3f, 0.3f, 1})) << "a broken colour changes nothing";
    drawer.setRadius(10);
    EXPECT_EQ(drawer.vertices().size(), 204u);
    drawer.setRadius(0);
    EXPECT_TRUE(drawer.vertices().empty()) << "radius 0 keeps no vertices";
}

// The alpha of a drawn frame along the row through its centre, from the
// centre to the right edge.
std::vector<int> alphaToTheRight(const cv::Mat& frame)
{
    std::vector<int> alpha;
    const int row = frame.rows / 2;
    for (int x = frame.cols / 2; x < frame.cols; ++x)
        alpha.push_back(frame.at<cv::Vec4b>(row, x)[3]);
    return alpha;
}

TEST_F(QBStrokeDrawerTest, ACircleKeepsItsPixelWidthAndSmoothEdgeAtEveryZoomAndScale)
{
    constexpr double kContentRadius = 10;  // points of the picture
    constexpr double kLineWidth = 2, kShadow = 1;  // points of the screen
    for (double scale : {1.0, 2.0}) {
        for (double zoom : {1.0, 5.0, 20.0}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " zoom " << zoom);
            const double radiusPixels = kContentRadius * zoom * scale;
            const int side = static_cast<int>(2 * radiusPixels + 64);
            QBTextureDrawer target(QBSize {static_cast<double>(side), static_cast<double>(side)});
            QBCircleDrawer circle;
            circle.setLineWidth(kLineWidth * scale);
            circle.setShadowRadius(kShadow * scale);
            circle.setRadius(radiusPixels);
            target.beginDraw();
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            const QBOverlayTarget view {{side / scale, side / scale}, scale};
            circle.drawCircleCenteredAt({side / scale / 2, side / scale / 2}, view);
            cv::Mat frame(side, side, CV_8UC4);
            ASSERT_TRUE(target.endDrawToMat(frame));

            const auto alpha = alphaToTheRight(frame);
            // Inside and well outside the ring nothing is drawn.
            EXPECT_EQ(alpha[0], 0);
            EXPECT_EQ(alpha.back(), 0);
            // The opaque part is centred on the radius and as wide as the
            // stroke plus the shadow's opaque half, in pixels, whatever the zoom.
            int first = -1, last = -1, partial = 0;
            for (int x = 0; x < static_cast<int>(alpha.size()); ++x) {
                if (alpha[x] >= 128) {
                    if (first < 0)
                        first = x;
                    last = x;
                } else if (alpha[x] > 0) {
                    ++partial;
                }
            }
            ASSERT_GE(first, 0);
            const double middle = (first + last + 1) / 2.0;
            EXPECT_NEAR(middle, radiusPixels, 1.0);
            const double opaqueWidth = last - first + 1;
            EXPECT_NEAR(opaqueWidth, (kLineWidth + kShadow) * scale, 1.5);
            // Smooth edges: partly covered pixels on both sides, no wider than the shadow.
            EXPECT_GE(partial, 2);
            EXPECT_LE(partial, static_cast<int>(2 * kShadow * scale + 2));
            // The stroke's middle is the stroke colour; where the shadow is
            // two pixels or more, its opaque edge is the shadow's grey.
            const cv::Vec4b centre = frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2 + static_cast<int>(radiusPixels));
            EXPECT_GE(centre[0], 240);
            if (kShadow * scale >= 2) {
                const cv::Vec4b edge = frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2 + last);
                EXPECT_LT(edge[0], 220);
            }
        }
    }
}

TEST_F(QBStrokeDrawerTest, ALineIsDrawnWhereItsPointsAreInOneColour)
{
    constexpr int kSide = 64;
    QBTextureDrawer target(QBSize {kSide, kSide});
    QBLineDrawer line;
    line.setStrokeColor({1, 0, 0, 1});
    line.setShadowRadius(0);
    target.beginDraw();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    line.drawLineStripFromPoints({{8, 32}, {56, 32}}, QBOverlayTarget {{kSide, kSide}, 1});
    cv::Mat frame(kSide, kSide, CV_8UC4);
    ASSERT_TRUE(target.endDrawToMat(frame));
    int covered = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const cv::Vec4b pixel = frame.at<cv::Vec4b>(y, x);
            if (pixel[3] == 0)
                continue;
            ++covered;
            EXPECT_TRUE(x >= 6 && x <= 57 && std::abs(y - 32) <= 3) << x << "," << y;
            if (pixel[3] == 255) {
                EXPECT_EQ(pixel, cv::Vec4b(255, 0, 0, 255)) << x << "," << y;
            }
        }
    EXPECT_GE(covered, 48 * 3);
}

}  // namespace
