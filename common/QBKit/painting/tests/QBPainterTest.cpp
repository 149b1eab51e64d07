// The painter on a small mask: where strokes paint and erase, edge
// avoidance, replay, precision and the inputs a finger can produce.
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/painting/QBBrush.h"
#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/painting/tests/QBPaintingTestDevice.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

// The mask's first three channels as floats, whatever its precision (a
// high-byte-precision mask decoded).
cv::Mat maskValues(QBTexture& texture, bool highBytePrecision = false)
{
    cv::Mat stored = texture.matrix();
    cv::Mat values;
    if (texture.precision() == QBTexturePrecisionHalfFloat) {
        const cv::Mat half(stored.rows, stored.cols, CV_16FC4, stored.data, stored.step);
        cv::convertFp16(half, values);
    } else {
        stored.convertTo(values, CV_32FC4, 1.0 / 255);
        if (highBytePrecision) {
            std::vector<cv::Mat> channels;
            cv::split(values, channels);
            const cv::Mat decoded = channels[0] + channels[1] / 255;
            cv::merge(std::vector<cv::Mat> {decoded, decoded, decoded, channels[3]}, values);
        }
    }
    return values;
}

float at(const cv::Mat& values, double x, double y)
{
    return values.at<cv::Vec4f>(static_cast<int>(y), static_cast<int>(x))[0];
}

// The bounding box of the texels whose first channel exceeds `threshold`.
cv::Rect paintedBox(const cv::Mat& values, float threshold = 1e-3f)
{
    std::vector<cv::Mat> channels;
    cv::split(values, channels);
    cv::Mat painted = channels[0] > threshold;
    return cv::boundingRect(painted);
}

class QBPainterTest : public QBGLTest {
protected:
    void SetUp() override
    {
        QBGLTest::SetUp();
        device = std::make_unique<ScopedPaintingDevice>();
    }
    void TearDown() override { device.reset(); }

    std::unique_ptr<QBPainter> makePainter(double size, std::shared_ptr<QBTexture> image = nullptr,
        std::shared_ptr<QBTexture> mask = nullptr, bool highBytePrecision = false)
    {
        const auto brush = QBBrush::gaussianBrushWithRadius(50, 50.0 / 3, 1);
        auto painter = std::make_unique<QBPainter>(QBSize {kWidth, kHeight}, image, 0.1, *brush, *brush, size, size,
            highBytePrecision, mask);
        return painter;
    }
    static void stroke(QBPainter& painter, const std::vector<QBPoint>& points, double zoom = 1)
    {
        painter.startStrokeWithScale(zoom);
        for (size_t i = 1; i < points.size(); ++i)
            painter.paintFrom(points[i - 1], points[i]);
        if (points.size() == 1)
            painter.paintFrom(points[0], points[0]);
        painter.endStroke();
    }

    std::unique_ptr<ScopedPaintingDevice> device;
};

TEST_F(QBPainterTest, AStrokePaintsAlongItsPathAndNowhereElse)
{
    auto painter = makePainter(20);
    ASSERT_EQ(painter->texture()->precision(), QBTexturePrecisionHalfFloat);
    painter->setPainterIntensity({0.02f, 0.02f, 0.02f, 0.02f});
    stroke(*painter, {{40, 96}, {120, 96}, {200, 96}});
    const cv::Mat values = maskValues(*painter->texture());
    EXPECT_GT(at(values, 120, 96), 0.1f);
    EXPECT_LT(at(values, 120, 96), 1.0f);
    EXPECT_GT(at(values, 60, 96), 0.1f);
    // Half the brush's reach (1.25 x 20 / 2 = 12.5 units) around the path, caps included.
    const cv::Rect box = paintedBox(values);
    EXPECT_GE(box.x, 27);
    EXPECT_LE(box.x + box.width, 213);
    EXPECT_GE(box.y, 83);
    EXPECT_LE(box.y + box.height, 109);
    EXPECT_GT(box.width, 150);
    // Symmetric across the path, strongest on it.
    EXPECT_NEAR(at(values, 120, 91), at(values, 120, 100), 0.005f) << "texel centres 4.5 units either side";
    EXPECT_GT(at(values, 120, 96), at(values, 120, 91));
    // Values stay within the clamp and alpha is left alone.
    double minimum = 0, maximum = 0;
    cv::minMaxLoc(values.reshape(1), &minimum, &maximum);
    EXPECT_GE(minimum, 0);
    EXPECT_LE(maximum, 1.0);
    EXPECT_FLOAT_EQ(values.at<cv::Vec4f>(10, 10)[3], 1.0f);
    ASSERT_EQ(painter->strokes().size(), 1u);
    EXPECT_EQ(painter->strokes()[0].segments.size(), 2u);
    EXPECT_EQ(painter->currentStrokeIndex(), 1u);
    EXPECT_GT(painter->strokes()[0].affectedPixels, 0u);
}

TEST_F(QBPainterTest, OverlappingSegmentsAddUpFromTheMasksOwnPreviousValues)
{
    // Every segment reads the values the earlier ones left: the mask is
    // never sampled while drawn into, so nothing is lost or smeared.
    auto painter = makePainter(20);
    painter->setPainterIntensity({0.05f, 0.05f, 0.05f, 0.05f});
    stroke(*painter, {{128, 96}});
    const float once = at(maskValues(*painter->texture()), 128, 96);
    for (int i = 0; i < 3; ++i)
        stroke(*painter, {{128, 96}});
    const cv::Mat values = maskValues(*painter->texture());
    EXPECT_GT(once, 0.01f);
    EXPECT_NEAR(at(values, 128, 96), 4 * once, 4 * once * 0.01f);
    // A segment back over its own path adds on its own earlier stretch too.
    auto other = makePainter(20);
    other->setPainterIntensity({0.02f, 0.02f, 0.02f, 0.02f});
    other->startStrokeWithScale(1);
    other->paintFrom({60, 50}, {160, 50});
    const float forward = at(maskValues(*other->texture()), 110, 50);
    other->paintFrom({160, 50}, {60, 50});
    other->endStroke();
    EXPECT_NEAR(at(maskValues(*other->texture()), 110, 50), 2 * forward, 2 * forward * 0.01f);
}

TEST_F(QBPainterTest, ErasingTakesPaintAwayDownToTheMinimum)
{
    auto painter = makePainter(20);
    stroke(*painter, {{40, 96}, {200, 96}});
    const float painted = at(maskValues(*painter->texture()), 120, 96);
    painter->setMode(QBPainterModeErase);
    painter->setEraserIntensity({0.02f, 0.02f, 0.02f, 0.02f});
    stroke(*painter, {{100, 96}, {140, 96}});
    const float partly = at(maskValues(*painter->texture()), 120, 96);
    EXPECT_LT(partly, painted);
    EXPECT_GT(partly, 0.0f);
    painter->setEraserIntensity({1, 1, 1, 1});
    stroke(*painter, {{40, 96}, {200, 96}});
    const cv::Mat values = maskValues(*painter->texture());
    EXPECT_FLOAT_EQ(at(values, 120, 96), 0.0f);
    EXPECT_EQ(paintedBox(values).area(), 0) << "nothing left, nothing below zero";
}

TEST_F(QBPainterTest, EdgeAvoidingPaintStopsAtAStrongEdge)
{
    // Dark left half, light right half; the stroke runs 10 units left of the edge.
    cv::Mat picture(kHeight, kWidth, CV_8UC4, cv::Scalar(30, 30, 30, 255));
    picture(cv::Rect(kWidth / 2, 0, kWidth / 2, kHeight)).setTo(cv::Scalar(230, 230, 230, 255));
    auto image = QBCachedTexture::createWithMat(picture);
    auto avoiding = makePainter(40, image);
    auto plain = makePainter(40);
    for (QBPainter* painter : {avoiding.get(), plain.get()})
        stroke(*painter, {{118, 30}, {118, 160}});
    const cv::Mat withEdges = maskValues(*avoiding->texture());
    const cv::Mat without = maskValues(*plain->texture());
    EXPECT_GT(at(without, 132, 96), 0.05f) << "the brush reaches past the edge";
    EXPECT_NEAR(at(withEdges, 118, 96), at(without, 118, 96), 0.01f) << "full strength on the stroke's side";
    EXPECT_NEAR(at(withEdges, 124, 96), at(without, 124, 96), 0.01f);
    EXPECT_LT(at(withEdges, 132, 96), 0.001f) << "nothing past the edge";
    // The edge-avoiding eraser stops at the same edge.
    avoiding->setUseEdgeAvoidingEraser(true);
    avoiding->setMode(QBPainterModeErase);
    stroke(*avoiding, {{140, 30}, {140, 160}});
    const cv::Mat erased = maskValues(*avoiding->texture());
    EXPECT_NEAR(at(erased, 120, 96), at(withEdges, 120, 96), 0.01f);
}

TEST_F(QBPainterTest, ATapPaintsOneRoundDotAtTheTouch)
{
    auto painter = makePainter(20);
    stroke(*painter, {{100, 80}});
    const cv::Mat values = maskValues(*painter->texture());
    const cv::Rect box = paintedBox(values);
    EXPECT_GT(at(values, 100, 80), 0.1f);
    EXPECT_NEAR(box.x + box.width / 2.0, 100, 1.5);
    EXPECT_NEAR(box.y + box.height / 2.0, 80, 1.5);
    EXPECT_NEAR(box.width, box.height, 2);
    EXPECT_LE(box.width, 26) << "the brush's reach: 1.25 x 20";
    EXPECT_NEAR(at(values, 95, 80), at(values, 100, 75), 0.02f) << "round, not stretched";
    ASSERT_EQ(painter->strokes().size(), 1u);
    EXPECT_EQ(painter->strokes()[0].points.size(), 1u);
}

TEST_F(QBPainterTest, BadInputEndsCleanlyWithoutStrayPaint)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double size;
        double zoom;
        std::vector<QBPoint> points;
        cv::Rect allowed;  // where paint may be (empty: nowhere): the brush's reach, 12.5 units for size 20
        bool paints;
    };
    const Case cases[] = {
        {"zero-length segment", 20, 1, {{50, 50}, {50, 50}}, cv::Rect(37, 37, 27, 27), true},
        {"far outside to far outside across", 20, 1, {{-1e9, 60}, {1e9, 60}}, cv::Rect(0, 47, kWidth, 27), true},
        {"wholly outside", 20, 1, {{-1e6, -1e6}, {-1e6 + 50, -1e6}}, cv::Rect(), false},
        {"a tap outside", 20, 1, {{5000, 5000}}, cv::Rect(), false},
        {"not a number", 20, 1, {{nan, 10}, {30, 30}}, cv::Rect(), false},
        {"brush size 0", 0, 1, {{20, 20}, {200, 20}}, cv::Rect(18, 18, 185, 5), true},
        {"brush size 1", 1, 1, {{20, 20}, {200, 20}}, cv::Rect(18, 18, 185, 5), true},
        {"zoom 0", 20, 0, {{20, 100}, {60, 100}}, cv::Rect(7, 87, 67, 27), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto painter = makePainter(c.size);
        stroke(*painter, c.points, c.zoom);
        const cv::Mat values = maskValues(*painter->texture());
        EXPECT_TRUE(cv::checkRange(values)) << "no NaN or infinity in the mask";
        const cv::Rect box = paintedBox(values, 1e-4f);
        if (!c.paints) {
            EXPECT_EQ(box.area(), 0);
        } else {
            EXPECT_GT(box.area(), 0);
            EXPECT_EQ((box & c.allowed), box) << box << " outside " << c.allowed;
        }
        EXPECT_FALSE(painter->duringStroke());
        for (const auto& recorded : painter->strokes())
            EXPECT_LT(recorded.points.size(), 10000u) << "sampling stays bounded";
    }
}

TEST_F(QBPainterTest, PaintingOutsideAStrokeOrWhileDetachedIsRefused)
{
    auto painter = makePainter(20);
    QBLogCapture log;
    std::vector<QBPoint> strip {{1, 1}};
    EXPECT_TRUE(painter->paintFrom({10, 10}, {50, 10}, &strip).isEmpty());
    EXPECT_TRUE(strip.empty());
    EXPECT_TRUE(log.contains(QBLogLevelWarning, "Cannot paint before starting a stroke or after ending one"));

    // Started and ended without painting: no trace.
    painter->startStrokeWithScale(1);
    painter->endStroke();
    EXPECT_TRUE(painter->strokes().empty());

    // Starting again while active ends the first stroke.
    painter->startStrokeWithScale(1);
    painter->paintFrom({10, 10}, {50, 10});
    painter->startStrokeWithScale(1);
    EXPECT_TRUE(log.contains(QBLogLevelWarning, "started stroke while stroke still active"));
    EXPECT_EQ(painter->currentStrokeIndex(), 1u);
    painter->endStroke();

    // Going to the background in the middle of a stroke ends it.
    painter->startStrokeWithScale(1);
    painter->paintFrom({10, 150}, {60, 150});
    const cv::Mat before = maskValues(*painter->texture());
    painter->detachContentTexture();
    EXPECT_FALSE(painter->duringStroke());
    EXPECT_TRUE(painter->paintFrom({60, 150}, {200, 150}).isEmpty());
    painter->reattachContentTexture();
    const cv::Mat after = maskValues(*painter->texture());
    EXPECT_EQ(cv::norm(before, after, cv::NORM_INF), 0) << "nothing painted while detached";
    EXPECT_EQ(painter->currentStrokeIndex(), 2u);
    stroke(*painter, {{100, 100}, {150, 100}});
    EXPECT_GT(at(maskValues(*painter->texture()), 125, 100), 0.1f) << "paints again once reattached";
}

TEST_F(QBPainterTest, ReplayingRecordedStrokesRebuildsTheMask)
{
    auto painter = makePainter(16);
    painter->setPainterIntensity({0.3f, 0.3f, 0.3f, 0.3f});
    stroke(*painter, {{30, 30}, {90, 60}, {200, 40}});
    painter->setMode(QBPainterModeErase);
    painter->setEraserIntensity({0.5f, 0.5f, 0.5f, 0.5f});
    stroke(*painter, {{100, 20}, {100, 120}});
    const cv::Mat painted = maskValues(*painter->texture());
    const auto strokes = painter->strokes();
    painter->setPainterIntensity({1, 1, 1, 1});
    painter->clearTextures();
    EXPECT_EQ(paintedBox(maskValues(*painter->texture())).area(), 0);
    painter->paintStrokes(strokes);
    EXPECT_EQ(cv::norm(maskValues(*painter->texture()), painted, cv::NORM_INF), 0);
    EXPECT_FLOAT_EQ(painter->painterIntensity()[0], 1.0f) << "intensities restored after replay";
    painter->reset();
    EXPECT_TRUE(painter->strokes().empty());
    EXPECT_EQ(paintedBox(maskValues(*painter->texture())).area(), 0);
}

TEST_F(QBPainterTest, HighBytePrecisionKeepsFaintStrokesThatBytesRoundAway)
{
    // Forty faint taps: a plain byte mask rounds every step, the two-byte
    // encoding keeps the sum (the half-float mask is the reference).
    auto reference = makePainter(20);
    auto precise = makePainter(20, nullptr, QBCachedTexture::createAndAllocate({kWidth, kHeight}, QBTexturePrecisionByte), true);
    auto coarse = makePainter(20, nullptr, QBCachedTexture::createAndAllocate({kWidth, kHeight}, QBTexturePrecisionByte), false);
    EXPECT_TRUE(precise->highBytePrecision());
    EXPECT_TRUE(precise->texture()->useHighPrecisionByte);
    EXPECT_FALSE(reference->highBytePrecision()) << "only byte masks use two bytes";
    for (QBPainter* painter : {reference.get(), precise.get(), coarse.get()}) {
        painter->setPainterIntensity({0.003f, 0.003f, 0.003f, 0.003f});
        for (int i = 0; i < 40; ++i)
            stroke(*painter, {{128, 96}});
    }
    const float expected = at(maskValues(*reference->texture()), 128, 96);
    const float two = at(maskValues(*precise->texture(), true), 128, 96);
    const float one = at(maskValues(*coarse->texture()), 128, 96);
    EXPECT_NEAR(two, expected, 0.002f);
    EXPECT_GT(std::abs(one - expected), 0.02f) << "plain bytes drift (that is what the encoding is for)";
}

TEST_F(QBPainterTest, SigmaIsClampedAndProgramsFollowTheDevice)
{
    auto painter = makePainter(20);
    painter->setSigma(-3);
    EXPECT_EQ(painter->sigma(), 0);
    painter->setSigma(5000);
    EXPECT_EQ(painter->sigma(), 1000);
    // A tablet's programs paint the same way.
    device.reset();
    device = std::make_unique<ScopedPaintingDevice>(true);
    auto tablet = makePainter(20, nullptr, QBCachedTexture::createAndAllocate({kWidth, kHeight}, QBTexturePrecisionByte), true);
    EXPECT_TRUE(tablet->highBytePrecision());
    stroke(*tablet, {{50, 50}, {150, 50}});
    EXPECT_GT(at(maskValues(*tablet->texture()), 100, 50), 0.1f);
}

}  // namespace
