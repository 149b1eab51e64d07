// The brush the tools paint with, through the painter: the circle the user
// sees is where a stroke falls to half strength, and strokes laid side by
// side one circle apart add up to an even coat (no stripes), whether the
// finger moves in small steps or in long segments.
#include "common/QBKit/painting/QBBrush.h"
#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/painting/QBPainterStrip.h"
#include "common/QBKit/painting/tests/QBPaintingTestDevice.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBTexture.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 256;
constexpr double kDiameter = 24;

class QBBrushFootprintTest : public QBGLTest {
protected:
    void SetUp() override
    {
        QBGLTest::SetUp();
        // Half-float masks, so that faint coats keep their values.
        device_ = std::make_unique<ScopedPaintingDevice>();
    }
    void TearDown() override { device_.reset(); }

    // The tools' brush (radius 100 texels).
    std::unique_ptr<QBPainter> makePainter(double intensity)
    {
        const auto brush = QBBrush::footprintBrushWithRadius(100, 1);
        auto painter = std::make_unique<QBPainter>(QBSize {kWidth, kHeight}, nullptr, 0.3, *brush, *brush, kDiameter,
            kDiameter, false, nullptr);
        const auto value = static_cast<float>(intensity);
        painter->setPainterIntensity({value, value, value, value});
        return painter;
    }

    // A horizontal stroke at row y from x 20 to 236, in steps of `motion`.
    static void stroke(QBPainter& painter, double y, double motion)
    {
        painter.startStrokeWithScale(1);
        for (double x = 20; x < 236 - 1e-9; x += motion)
            painter.paintFrom({x, y}, {std::min(x + motion, 236.0), y});
        painter.endStroke();
    }

    // The mask's first channel down column 128 (the strokes' middle).
    static std::vector<float> column(QBPainter& painter)
    {
        const cv::Mat stored = painter.texture()->matrix();
        EXPECT_EQ(painter.texture()->precision(), QBTexturePrecisionHalfFloat);
        cv::Mat values;
        cv::convertFp16(cv::Mat(stored.rows, stored.cols, CV_16FC4, stored.data, stored.step), values);
        std::vector<float> result;
        for (int y = 0; y < kHeight; ++y)
            result.push_back(values.at<cv::Vec4f>(y, 128)[0]);
        return result;
    }

private:
    std::unique_ptr<ScopedPaintingDevice> device_;
};

// Where the values first fall below half the peak, either side of `centre`
// (interpolated between texel centres, which sit at y + 0.5).
double halfWidth(const std::vector<float>& values, int centre)
{
    const float half = values[static_cast<size_t>(centre)] / 2;
    const auto crossing = [&](int direction) -> double {
        for (int y = centre; y >= 0 && y < static_cast<int>(values.size()) - 1; y += direction) {
            const float here = values[static_cast<size_t>(y)], next = values[static_cast<size_t>(y + direction)];
            if (next < half)
                return y + direction * (here - half) / (here - next);
        }
        return static_cast<double>(centre);
    };
    return crossing(1) - crossing(-1);
}

TEST_F(QBBrushFootprintTest, TheCircleIsWhereAStrokeFallsToHalf)
{
    // Finger motion events every 4 units, and one long segment.
    for (double motion : {4.0, 216.0}) {
        SCOPED_TRACE(motion);
        auto painter = makePainter(0.02);
        stroke(*painter, 128, motion);
        const std::vector<float> values = column(*painter);
        const double width = halfWidth(values, 127);
        std::printf("steps of %.0f: half-strength width %.1f for a circle of %.0f\n", motion, width, kDiameter);
        EXPECT_NEAR(width, kDiameter, 0.12 * kDiameter);
        // Nothing beyond the brush's reach.
        EXPECT_EQ(values[static_cast<size_t>(128 - kQBBrushReach * kDiameter / 2 - 2)], 0.0f);
        EXPECT_EQ(values[static_cast<size_t>(128 + kQBBrushReach * kDiameter / 2 + 2)], 0.0f);
    }
}

TEST_F(QBBrushFootprintTest, StrokesOneCircleApartPaintAnEvenCoat)
{
    struct Case {
        double motion, intensity;
    };
    // Faint coats (the sum shows every ripple) and a coat that reaches the
    // mask's maximum, in finger steps and in long segments.
    const Case cases[] = {{4, 0.02}, {216, 0.004}, {4, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        SCOPED_TRACE(c.intensity);
        auto painter = makePainter(c.intensity);
        for (int pass = 0; pass < 3; ++pass)
            for (int row = 0; row < 7; ++row)
                stroke(*painter, 56 + row * kDiameter, c.motion);
        const std::vector<float> values = column(*painter);
        // Between the second and the second-to-last stroke: away from the coat's rims.
        const auto first = values.begin() + static_cast<long>(56 + kDiameter);
        const auto last = values.begin() + static_cast<long>(56 + 5 * kDiameter);
        const auto [low, high] = std::minmax_element(first, last);
        double mean = 0;
        for (auto it = first; it != last; ++it)
            mean += *it;
        mean /= static_cast<double>(last - first);
        const double ripple = (*high - *low) / mean;
        std::printf("steps of %.0f, intensity %.3f: coat %.3f, ripple %.1f%%\n", c.motion, c.intensity, mean,
            100 * ripple);
        EXPECT_LT(ripple, 0.1) << "no stripes";
    }
}

}  // namespace
