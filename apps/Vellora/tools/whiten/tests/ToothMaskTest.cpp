// Whiten's tooth mask in the working picture's alpha channel: written through
// a temporary (the picture is never sampled while it is the render target),
// colour untouched, and cleared back to opaque.
#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"

#include "common/QBKit/texture/QBGLTexture.h"
#include "apps/Vellora/tools/whiten/ToothMask.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

using namespace BrushEffectHarness;

namespace {

// Adds nothing to QBGLTest.
class ToothMaskTest : public QBGLTest {};

// Patches of known colour side by side, 32 pixels each.
struct Patch {
    const char* name;
    cv::Vec4b colour;
    bool tooth;
};
// Each patch has a colour and whether its likelihood should be high. Eye whites count as high, so
// the likelihood alone cannot tell teeth from eyes.
const Patch kPatches[] = {
    {"yellowish tooth", {228, 214, 170, 255}, true},
    {"white tooth", {240, 238, 230, 255}, true},
    {"eye white", {222, 220, 224, 255}, true},
    {"red lip", {190, 80, 90, 255}, false},
    {"pink lip", {205, 130, 130, 255}, false},
    {"skin", {224, 172, 140, 255}, false},
    {"dark hair", {70, 50, 35, 255}, false},
    {"grey shadow", {95, 92, 90, 255}, false},
};

cv::Mat patchPicture()
{
    // One row of 32 by 32 patches: eight patches give a picture 256 wide.
    cv::Mat picture(32, 32 * static_cast<int>(std::size(kPatches)), CV_8UC4);
    for (size_t i = 0; i < std::size(kPatches); ++i)
        picture(cv::Rect(32 * static_cast<int>(i), 0, 32, 32)).setTo(cv::Scalar(kPatches[i].colour));
    return picture;
}

TEST_F(ToothMaskTest, LikelihoodIsHighOnTeethAndEyeWhitesOnlyAndColourStays)
{
    const cv::Mat colours = patchPicture();
    auto picture = texture(colours);
    ToothMask mask;
    ASSERT_TRUE(mask.writeInto(picture));
    EXPECT_TRUE(picture->useAlphaChannel);
    const cv::Mat written = picture->matrix();
    // A largest difference of 0 means every channel, colour included, is unchanged.
    EXPECT_LE(largestDifference(written, colours), 0) << "colour is untouched";
    for (size_t i = 0; i < std::size(kPatches); ++i) {
        SCOPED_TRACE(kPatches[i].name);
        // Reads each patch's centre, away from its borders. For example, patch 3 ("red lip") is
        // read at x 112, y 16.
        const int likelihood = written.at<cv::Vec4b>(16, 32 * static_cast<int>(i) + 16)[3];
        if (kPatches[i].tooth)
            EXPECT_GE(likelihood, 200);
        else
            EXPECT_LE(likelihood, 25);
    }

    ToothMask::clearFrom(picture);
    EXPECT_FALSE(picture->useAlphaChannel);
    const cv::Mat cleared = picture->matrix();
    cv::Mat alpha;
    cv::extractChannel(cleared, alpha, 3);
    // Every alpha byte must be back to 255 after clearing.
    EXPECT_EQ(cv::countNonZero(alpha != 255), 0);
    EXPECT_LE(largestDifference(cleared, colours), 0);
}

TEST_F(ToothMaskTest, AFloatPictureCannotBeDrawnIntoAndIsLeftAsItIs)
{
    QBLogCapture log;
    // A single-channel float picture: writeInto must refuse it, keep alpha off and log an error.
    auto picture = QBGLTexture::createWithMat(cv::Mat(8, 8, CV_32FC1, cv::Scalar(0.9f)));
    ToothMask mask;
    EXPECT_FALSE(mask.writeInto(picture));
    EXPECT_FALSE(picture->useAlphaChannel);
    EXPECT_TRUE(log.containsAtLeast(QBLogLevelError));
}

}  // namespace
