// What Defocus's effect program does to a real portrait inside a painted
// mask, measured, that it leaves everything outside it alone, and that it
// spreads a point of light into a round spot as a lens does.
#include "apps/Vellora/tools/shared/tests/BrushEffectTest.h"

#include "apps/Vellora/tools/defocus/DefocusCopies.h"
#include "apps/Vellora/tools/defocus/DefocusShaders.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace BrushEffectHarness;

namespace {

class DefocusEffectTest : public BrushEffectTest {};

TEST_F(DefocusEffectTest, LowersHighFrequenciesAndBlursRound)
{
    // At 1024 x 768 points and scale 1, the fine copy's limit is round(sqrt(786432)) = 887 and the
    // coarse one's is round(887 / 2) = 444.
    const auto copies = DefocusCopies::make(picture, {1024, 768}, 1);
    fine = copies.fine;
    coarse = copies.coarse;
    ASSERT_TRUE(fine && coarse);
    struct Case {
        const char* name;
        const std::string* source;
        cv::Scalar channels;
        double mostDetailLeft;
    };
    // mostDetailLeft caps the face's fine detail after over before, so the secondary brush,
    // painting two channels, must leave less (0.3) than the brush (0.45).
    const Case cases[] = {
        {"phone, brush", &DefocusFeatureShaderFsh::source(), {1, 0, 0, 0}, 0.45},
        {"phone, secondary brush", &DefocusFeatureShaderFsh::source(), {1, 1, 0, 0}, 0.3},
        {"tablet, secondary brush", &DefocusFeatureShaderIPadFsh::source(), {1, 1, 0, 0}, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat mask = paintedMask(kSize, kFaceStroke, c.channels, 4);
        // The tablet text is compiled with the phone program's inputs, which its type inherits.
        const cv::Mat after = apply(program<DefocusFeatureShaderFsh>(*c.source), mask);
        preview(std::string("defocus ") + c.name, after);
        const double left = fineDetail(after, kFace) / fineDetail(before, kFace);
        std::printf("%s detail left %.3f\n", c.name, left);
        EXPECT_LE(left, c.mostDetailLeft);
        expectUntouchedOutside(after, mask);
    }
}

// How far from the centre the light of a point spreads, to half its peak,
// along a direction (pixels, sub-pixel by interpolation).
double halfPeakRadius(const cv::Mat& grey, cv::Point2d centre, double angle)
{
    const double peak = grey.at<float>(cvRound(centre.y), cvRound(centre.x));
    const cv::Point2d step(std::cos(angle), std::sin(angle));
    double last = peak;
    // Steps out by half a pixel at a time; getRectSubPix with a 1 x 1 patch samples bilinearly
    // between pixels.
    for (double r = 0.5; r < grey.cols / 2.0; r += 0.5) {
        const cv::Point2d p = centre + r * step;
        cv::Mat value;
        cv::getRectSubPix(grey, {1, 1}, cv::Point2f(p), value);
        const double v = value.at<float>(0, 0);
        // Interpolates between this sample and the last: with last at 0.6 and v at 0.4 of the
        // peak, the crossing lies 0.25 px inside r.
        if (v < peak / 2)
            return r - 0.5 * (peak / 2 - v) / (last - v);
        last = v;
    }
    // Light that never drops below half its peak within half the width counts as reaching that
    // far.
    return grey.cols / 2.0;
}

// Smallest over largest half-peak radius over eight directions: 1 for a round spread.
double roundness(const cv::Mat& rgba, cv::Point2d centre)
{
    cv::Mat grey;
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    grey.convertTo(grey, CV_32F);
    double smallest = 1e9, largest = 0;
    // Diagonals are sampled too, so a square spread, which reaches farther along them than along
    // the axes, scores below 1.
    for (int i = 0; i < 8; ++i) {
        const double r = halfPeakRadius(grey, centre, i * CV_PI / 4);
        smallest = std::min(smallest, r);
        largest = std::max(largest, r);
    }
    return smallest / largest;
}

TEST_F(DefocusEffectTest, SpreadsAPointOfLightIntoARoundSpot)
{
    constexpr int side = 256;
    before = cv::Mat(side, side, CV_8UC4, cv::Scalar(10, 10, 10, 255));
    // A 5 x 5 white square covering pixels 126 to 130 on each axis, centred on 128, is the point
    // of light on opaque dark grey.
    cv::rectangle(before, cv::Rect(side / 2 - 2, side / 2 - 2, 5, 5), cv::Scalar(255, 255, 255, 255), cv::FILLED);
    picture = texture(before);
    // A 256 x 256 view at scale 1 gives limits of 256 and 128, and a square picture never triggers
    // the fallback.
    const auto copies = DefocusCopies::make(picture, {side, side}, 1);
    // Both first channels are full everywhere: the secondary brush at full strength over the whole
    // picture.
    const cv::Mat mask(side, side, CV_8UC4, cv::Scalar(255, 255, 0, 0));
    const cv::Mat after = render(program<DefocusFeatureShaderFsh>(),
        {{DefocusFeatureShaderFsh::image(), picture}, {DefocusFeatureShaderFsh::alphaChannel(), texture(mask)},
            {DefocusFeatureShaderFsh::fineSmoothImage(), copies.fine},
            {DefocusFeatureShaderFsh::coarseSmoothImage(), copies.coarse}},
        {side, side});
    cv::Mat boxOnly;
    // The coarse copy stretched back to full size is the plain box blur that the effect must make
    // rounder.
    cv::resize(copies.coarse->matrix(), boxOnly, {side, side}, 0, 0, cv::INTER_LINEAR);
    preview("defocus point", after);
    const cv::Point2d centre(side / 2.0, side / 2.0);
    std::printf("roundness: box copy %.3f, defocus %.3f\n", roundness(boxOnly, centre), roundness(after, centre));
    EXPECT_GE(roundness(after, centre), 0.9);
    EXPECT_GT(roundness(after, centre), roundness(boxOnly, centre));
}

}  // namespace
