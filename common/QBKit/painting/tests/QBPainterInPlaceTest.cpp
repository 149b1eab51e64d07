// Painting in place (the strip reads the mask it draws into) against painting
// through the scratch copy: a long stroke of short finger movements, as a
// brush tool paints it, leaves the same mask both ways.
#include "common/QBKit/painting/QBBrush.h"
#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/painting/tests/QBPaintingTestDevice.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kStrokePoints = 200;

// The mask's four channels as floats, whatever its precision.
cv::Mat maskValues(QBTexture& texture)
{
    cv::Mat stored = texture.matrix();
    cv::Mat values;
    if (texture.precision() == QBTexturePrecisionHalfFloat)
        cv::convertFp16(cv::Mat(stored.rows, stored.cols, CV_16FC4, stored.data, stored.step), values);
    else
        stored.convertTo(values, CV_32FC4, 1.0 / 255);
    return values;
}

bool contextReadsRenderTarget()
{
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    std::istringstream names(extensions ? extensions : "");
    std::string name;
    while (names >> name)
        if (name == "GL_EXT_shader_framebuffer_fetch")
            return true;
    return false;
}

// A picture with edges and texture for the edge-avoiding programs.
std::shared_ptr<QBTexture> pictureWithEdges()
{
    cv::Mat picture(kHeight, kWidth, CV_8UC4, cv::Scalar(60, 50, 40, 255));
    picture(cv::Rect(kWidth / 2, 0, kWidth / 2, kHeight)).setTo(cv::Scalar(210, 190, 170, 255));
    cv::circle(picture, {100, 150}, 40, cv::Scalar(150, 90, 80, 255), cv::FILLED);
    cv::Mat noise(kHeight, kWidth, CV_8UC4);
    cv::randu(noise, 0, 24);
    picture += noise;
    picture.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 255; });
    return QBCachedTexture::createWithMat(picture);
}

struct StrokeCase {
    std::string name;
    int mode;
    bool edgeAvoiding;
    double maxValue;
};

class QBPainterInPlaceTest : public QBGLTest, public ::testing::WithParamInterface<StrokeCase> {
protected:
    void SetUp() override
    {
        QBGLTest::SetUp();
        device = std::make_unique<ScopedPaintingDevice>(true);
    }
    void TearDown() override { device.reset(); }

    std::unique_ptr<QBPainter> makePainter(const StrokeCase& which, std::shared_ptr<QBTexture> image)
    {
        const auto brush = QBBrush::footprintBrushWithRadius(50, 1);
        auto painter = std::make_unique<QBPainter>(QBSize {kWidth, kHeight}, which.edgeAvoiding ? image : nullptr, 0.3,
            *brush, *brush, 48, 48, false, nullptr);
        painter->setPainterIntensity({0.0625f, 0.05f, 0.04f, 0.0625f});
        painter->setEraserIntensity({0.04f, 0.04f, 0.04f, 0.04f});
        painter->setMaxValue(which.maxValue);
        painter->setUseEdgeAvoidingEraser(which.edgeAvoiding);
        return painter;
    }

    // A winding stroke of many short movements (a few texels each, well
    // under a sampling step), so that every segment overlaps the ones before.
    static void windingStroke(QBPainter& painter, double phase)
    {
        painter.startStrokeWithScale(1);
        QBPoint last {30, 120};
        for (int i = 1; i < kStrokePoints; ++i) {
            const double t = static_cast<double>(i) / kStrokePoints;
            const QBPoint next {30 + t * 260, 120 + 70 * std::sin(t * 9.4 + phase)};
            painter.paintFrom(last, next);
            last = next;
        }
        painter.endStroke();
    }

    std::unique_ptr<ScopedPaintingDevice> device;
};

TEST_P(QBPainterInPlaceTest, AStrokeOfShortMovementsPaintsTheSameMaskBothWays)
{
    const StrokeCase& which = GetParam();
    const auto image = pictureWithEdges();
    auto inPlace = makePainter(which, image);
    auto throughScratch = makePainter(which, image);
    throughScratch->setPaintInPlaceAllowed(false);
    EXPECT_FALSE(throughScratch->paintsInPlace());
    if (!contextReadsRenderTarget())
        GTEST_SKIP() << "this GL cannot read the render target";
    ASSERT_TRUE(inPlace->paintsInPlace()) << "the GL can, so the painter does";
    for (QBPainter* painter : {inPlace.get(), throughScratch.get()}) {
        // A coat to take away when the case erases, then the stroke itself.
        windingStroke(*painter, 0.0);
        painter->setMode(which.mode);
        windingStroke(*painter, 0.6);
    }
    const cv::Mat expected = maskValues(*throughScratch->texture());
    const cv::Mat values = maskValues(*inPlace->texture());
    double low = 0, high = 0;
    cv::minMaxLoc(expected.reshape(1), &low, &high);
    EXPECT_GT(high, 0.2) << "the stroke paints";
    EXPECT_LE(cv::norm(values, expected, cv::NORM_INF), 1.0 / 255) << "within one level everywhere";
    EXPECT_NEAR(values.at<cv::Vec4f>(5, 5)[3], 1.0f, 1e-6) << "alpha left alone";
    EXPECT_EQ(inPlace->strokes()[1].points, throughScratch->strokes()[1].points);
    EXPECT_EQ(inPlace->strokes()[1].affectedPixels, throughScratch->strokes()[1].affectedPixels);
}

// Byte masks keep the scratch: a framebuffer read of a byte need not give
// back exactly what a texture read does, and over a stroke's many small
// steps the roundings would drift apart (by about ten levels on llvmpipe).
TEST_F(QBPainterInPlaceTest, ByteMasksArePaintedThroughTheScratch)
{
    const auto brush = QBBrush::footprintBrushWithRadius(50, 1);
    QBPainter painter(QBSize {kWidth, kHeight}, nullptr, 0.3, *brush, *brush, 48, 48, false,
        QBCachedTexture::createAndAllocate({kWidth, kHeight}, QBTexturePrecisionByte));
    EXPECT_FALSE(painter.paintsInPlace());
    windingStroke(painter, 0.0);
    EXPECT_NE(painter.alternateContentTexture(), nullptr) << "the scratch was made for it";
}

INSTANTIATE_TEST_SUITE_P(Strokes, QBPainterInPlaceTest,
    ::testing::Values(StrokeCase {"paintEdgeAvoiding", QBPainterModePaint, true, 1.0},
        StrokeCase {"paintPlain", QBPainterModePaint, false, 1.0},
        StrokeCase {"paintClampedLow", QBPainterModePaint, true, 0.3},
        StrokeCase {"eraseEdgeAvoiding", QBPainterModeErase, true, 1.0},
        StrokeCase {"erasePlain", QBPainterModeErase, false, 1.0}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return info.param.name; });

}  // namespace
