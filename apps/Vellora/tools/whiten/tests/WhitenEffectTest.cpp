// What Whiten's effect program does to a real portrait and to patches of
// tooth and lip colour inside a painted mask, measured, and that it leaves
// everything outside it alone.
#include "apps/Vellora/tools/shared/tests/BrushEffectTest.h"

#include "apps/Vellora/tools/whiten/ToothMask.h"
#include "apps/Vellora/tools/whiten/WhitenShaders.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>

using namespace BrushEffectHarness;

namespace {

class WhitenEffectTest : public BrushEffectTest {};

TEST_F(WhitenEffectTest, BrightensAndNeutralisesTeethButNotLipsOrSkin)
{
    // Beside the real mouth, patches on the backdrop: a yellowed tooth and a
    // red lip colour, each 24 pixels square.
    const cv::Rect yellowTooth(40, 20, 24, 24), redLip(80, 20, 24, 24);
    before(yellowTooth).setTo(cv::Scalar(226, 210, 160, 255));
    before(redLip).setTo(cv::Scalar(190, 80, 90, 255));
    picture = texture(before);
    const cv::Rect teeth(213, 144, 19, 4), lowerLip(215, 149, 18, 4), cheek = kSkin[0];

    ToothMask toothMask;
    ASSERT_TRUE(toothMask.writeInto(picture));
    cv::Mat mask = paintedMask(kSize, cv::RotatedRect({223, 145}, {60, 30}, 0), {1, 0, 0, 0}, 2);
    mask(cv::Rect(30, 10, 90, 44)).setTo(cv::Scalar(255, 0, 0, 0));
    mask(cheek).setTo(cv::Scalar(255, 0, 0, 0));
    const cv::Mat after = render(program<ToothbrushFeatureShaderFsh>(),
        {{ToothbrushFeatureShaderFsh::image(), picture}, {ToothbrushFeatureShaderFsh::alphaChannel(), texture(mask)}},
        kSize);
    preview("whiten", after);

    cv::Mat alpha;
    cv::extractChannel(after, alpha, 3);
    EXPECT_EQ(cv::countNonZero(alpha != 255), 0) << "the tooth mask never leaves the tool";

    struct Region {
        const char* name;
        cv::Rect rect;
        double lighter;      // at least this much L* gained
        double yellowLeft;   // at most this share of b* left
    };
    const Region whitened[] = {{"real teeth", teeth, 1.5, 0.8}, {"yellowed tooth", yellowTooth, 4, 0.45}};
    for (const Region& r : whitened) {
        SCOPED_TRACE(r.name);
        const cv::Vec3d was = meanLab(before, r.rect), now = meanLab(after, r.rect);
        std::printf("%s L %.1f -> %.1f, a %.1f -> %.1f, b %.1f -> %.1f\n", r.name, was[0], now[0], was[1], now[1],
            was[2], now[2]);
        EXPECT_GE(now[0] - was[0], r.lighter);
        EXPECT_LE(now[2], was[2] * r.yellowLeft);
    }
    const std::pair<const char*, cv::Rect> spared[] = {{"red lip", redLip}, {"lower lip", lowerLip}, {"cheek", cheek}};
    for (const auto& [name, rect] : spared) {
        SCOPED_TRACE(name);
        const cv::Vec3d was = meanLab(before, rect), now = meanLab(after, rect);
        std::printf("%s L %.1f -> %.1f, a %.1f -> %.1f, b %.1f -> %.1f\n", name, was[0], now[0], was[1], now[1],
            was[2], now[2]);
        EXPECT_LE(cv::norm(now - was), 2.0) << "lips and skin keep their colour";
    }
    cv::Mat painted;
    cv::extractChannel(mask, painted, 0);
    painted = painted > 0;
    EXPECT_LE(largestDifference(after, before, ~painted), 0);
}

}  // namespace
