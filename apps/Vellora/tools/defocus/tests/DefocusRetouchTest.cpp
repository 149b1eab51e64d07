// Defocus as a photographer judges it: a point of light grows into a larger
// disc as the mask grows (a lens going out of focus, not a sharp picture
// with a glow over it), and rows of strokes one brush circle apart, three
// passes at the tool's starting values, blur evenly (no stripes).
#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"

#include "apps/Vellora/tools/defocus/DefocusCopies.h"
#include "apps/Vellora/tools/defocus/DefocusShaders.h"
#include "apps/Vellora/tools/defocus/DefocusViewController.h"
#include "common/QBKit/rendering/QBShader.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>

using namespace BrushEffectHarness;

namespace {

constexpr int kSide = 256;

class DefocusRetouchTest : public QBGLTest {
protected:
    static cv::Mat defocus(const cv::Mat& before, const std::shared_ptr<QBTexture>& mask, const std::string& source)
    {
        const auto picture = texture(before);
        const auto copies = DefocusCopies::make(picture, {kSide, kSide}, 1);
        using Inputs = DefocusFeatureShaderFsh;
        return render(std::make_shared<QBTextureShader>(source, Inputs::samplers(), Inputs::uniforms()),
            {{Inputs::image(), picture}, {Inputs::alphaChannel(), mask}, {Inputs::fineSmoothImage(), copies.fine},
                {Inputs::coarseSmoothImage(), copies.coarse}},
            before.size());
    }
};

// How far from the centre the light of a point spreads, to half its peak,
// averaged over eight directions (pixels).
double halfPeakRadius(const cv::Mat& rgba, cv::Point centre)
{
    cv::Mat grey;
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    grey.convertTo(grey, CV_32F);
    const float floor = grey.at<float>(0, 0);
    const float peak = grey.at<float>(centre) - floor;
    double sum = 0;
    for (int i = 0; i < 8; ++i) {
        const cv::Point2d step(std::cos(i * CV_PI / 4), std::sin(i * CV_PI / 4));
        double r = 0;
        for (; r < kSide / 2.0; r += 0.25) {
            cv::Mat value;
            cv::getRectSubPix(grey, {1, 1}, cv::Point2f(cv::Point2d(centre) + r * step), value);
            if (value.at<float>(0, 0) - floor < peak / 2)
                break;
        }
        sum += r;
    }
    return sum / 8;
}

TEST_F(DefocusRetouchTest, APointOfLightGrowsIntoALargerDiscWithStrength)
{
    cv::Mat before(kSide, kSide, CV_8UC4, cv::Scalar(10, 10, 10, 255));
    const cv::Point centre(kSide / 2, kSide / 2);
    cv::circle(before, centre, 1, cv::Scalar(255, 255, 255, 255), cv::FILLED);
    double last = halfPeakRadius(before, centre);
    double halfway = 0;
    for (double strength : {0.25, 0.5, 0.75, 1.0}) {
        SCOPED_TRACE(strength);
        const cv::Mat mask(kSide, kSide, CV_8UC4, cv::Scalar(strength * 255, 0, 0, 255));
        const cv::Mat after = defocus(before, texture(mask), DefocusFeatureShaderIPadFsh::source());
        const double radius = halfPeakRadius(after, centre);
        std::printf("strength %.2f: light spread to half its peak over %.2f px\n", strength, radius);
        EXPECT_GT(radius, last) << "the disc grows with every step of strength";
        last = radius;
        if (strength == 0.5)
            halfway = radius;
    }
    // A sharp picture mixed with a blurred one keeps its sharp peak at half
    // strength (the light stays a point with a glow); a lens's disc has grown.
    EXPECT_GE(halfway, 0.25 * last) << "half strength is half way out of focus, not a glow";
}

TEST_F(DefocusRetouchTest, StrokesOneCircleApartBlurEvenly)
{
    // Grain all over: the blur shows as grain taken away.
    cv::Mat grain(kSide, kSide, CV_32F);
    cv::RNG(8).fill(grain, cv::RNG::NORMAL, 128, 30);
    cv::GaussianBlur(grain, grain, {0, 0}, 0.8);
    cv::Mat grey, before;
    grain.convertTo(grey, CV_8U);
    cv::cvtColor(grey, before, cv::COLOR_GRAY2RGBA);
    struct Case {
        const char* name;
        const std::string* source;
        std::array<float, 4> intensity;
    };
    const Case cases[] = {
        {"tablet", &DefocusFeatureShaderIPadFsh::source(), {0.0625f, 0, 0, 0}},
        {"phone", &DefocusFeatureShaderFsh::source(), DefocusViewController::kPhoneBrushIntensity},
    };
    constexpr double kDiameter = 24;
    const cv::Rect painted(20, 40, 216, 6 * static_cast<int>(kDiameter));
    const auto grainPerRow = [](const cv::Mat& rgba) {
        cv::Mat g, f, blurred;
        cv::cvtColor(rgba, g, cv::COLOR_RGBA2GRAY);
        g.convertTo(f, CV_32F);
        cv::GaussianBlur(f, blurred, {0, 0}, 1.5);
        cv::Mat high = cv::abs(f - blurred), rows;
        cv::reduce(high.colRange(60, 196), rows, 1, cv::REDUCE_AVG);
        return rows;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mask = brushedMask(before.size(), rowsOfStrokes(painted, kDiameter), kDiameter, c.intensity, 1, 3);
        const cv::Mat after = defocus(before, mask, *c.source);
        preview(std::string("defocus rows ") + c.name, after);
        const cv::Mat grainBefore = grainPerRow(before), grainAfter = grainPerRow(after);
        // Between the second and the second-to-last stroke.
        std::vector<double> effect;
        for (int y = painted.y + static_cast<int>(kDiameter); y <= painted.y + 5 * static_cast<int>(kDiameter); ++y)
            effect.push_back(1 - grainAfter.at<float>(y) / grainBefore.at<float>(y));
        const auto [low, high] = std::minmax_element(effect.begin(), effect.end());
        double mean = 0;
        for (double e : effect)
            mean += e;
        mean /= static_cast<double>(effect.size());
        std::printf("%s: grain taken %.2f on average, from %.2f to %.2f (stripes %.1f%% of the effect)\n", c.name, mean,
            *low, *high, 100 * (*high - *low) / mean);
        EXPECT_GT(mean, 0.3) << "a clear blur";
        EXPECT_LT((*high - *low) / mean, 0.1) << "no stripes";
    }
}

}  // namespace
