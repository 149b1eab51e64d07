// Whiten's tooth mask over the tool's life: in the working picture's alpha
// while the tool is on screen, never in what it hands back or stores.
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"

#include "apps/Vellora/tools/VelloraToolTable.h"

#include <opencv2/imgproc.hpp>

namespace {

// Records the accepted flag of each dismissal, so a test can check that exactly one happened and
// of which kind.
struct RecordingEditor : QBFeatureViewControllerDelegate {
    std::vector<bool> dismissals;
    void dismissQBFeatureViewController(QBFeatureViewController&, bool accepted) override
    {
        dismissals.push_back(accepted);
    }
};

class ToothbrushLifecycleTest : public BrushToolStage {
protected:
    // Upper half a yellowed tooth colour, lower half a red lip colour.
    static cv::Mat mouth()
    {
        // 128 by 96: rows 0 to 47 hold the tooth colour and rows 48 to 95 hold the lip colour.
        cv::Mat picture(96, 128, CV_8UC4, cv::Scalar(226, 210, 160, 255));
        picture(cv::Rect(0, 48, 128, 48)).setTo(cv::Scalar(190, 80, 90, 255));
        return picture;
    }
    std::unique_ptr<QBBrushAndEraseFeatureViewController> presentWhiten()
    {
        stage(false, mouth());
        auto tool = present(VelloraToolTable::entry(VelloraFeatureWhiten).make);
        tool->delegate = &editor;
        return tool;
    }
    // One stroke over the tooth band and one over the lip band.
    void paintBothBands(QBBrushAndEraseFeatureViewController& tool)
    {
        tool.setPainterSize(12);  // a finger is most of this small canvas
        // Four passes over the same rows: y 24 is the middle of the tooth band and y 72 the middle
        // of the lip band.
        for (int pass = 0; pass < 4; ++pass) {
            stroke(tool, {{10, 24}, {40, 24}, {70, 24}, {118, 24}});
            stroke(tool, {{10, 72}, {40, 72}, {70, 72}, {118, 72}});
        }
    }
    static cv::Mat alphaOf(const std::shared_ptr<QBTexture>& texture)
    {
        cv::Mat alpha;
        cv::extractChannel(texture->matrix(), alpha, 3);
        return alpha;
    }
    static bool opaque(const std::shared_ptr<QBTexture>& texture)
    {
        // Opaque means no alpha byte differs from 255.
        return cv::countNonZero(alphaOf(texture) != 255) == 0;
    }
    static cv::Vec4b at(const std::shared_ptr<QBTexture>& texture, int x, int y)
    {
        // OpenCV indexes rows first, so y comes before x.
        return texture->matrix().at<cv::Vec4b>(y, x);
    }

    RecordingEditor editor;
};

TEST_F(ToothbrushLifecycleTest, TheToothMaskIsInTheWorkingPictureOnlyWhileTheToolIsOnScreen)
{
    auto tool = presentWhiten();
    EXPECT_TRUE(state->workingTexture->useAlphaChannel);
    // (64, 24) is inside the tooth band and (64, 72) inside the lip band, each well away from the
    // border at row 48.
    EXPECT_GE(at(state->workingTexture, 64, 24)[3], 200) << "teeth are likely";
    EXPECT_LE(at(state->workingTexture, 64, 72)[3], 25) << "lips are not";
    EXPECT_TRUE(opaque(state->commonContentTexture)) << "the preview never shows the mask";
}

TEST_F(ToothbrushLifecycleTest, AcceptingHandsBackAWhitenedOpaquePicture)
{
    auto tool = presentWhiten();
    paintBothBands(*tool);
    EXPECT_TRUE(tool->changed());
    EXPECT_TRUE(opaque(state->commonContentTexture));
    // Accepting must dismiss exactly once, with true, and leave the working picture opaque.
    tool->forwardTouchUpInside();

    ASSERT_EQ(editor.dismissals, std::vector<bool> {true});
    EXPECT_FALSE(state->workingTexture->useAlphaChannel);
    EXPECT_TRUE(opaque(state->workingTexture)) << "alpha is 1 everywhere after accepting";
    const cv::Vec4b tooth = at(state->workingTexture, 64, 24), lip = at(state->workingTexture, 64, 72);
    // Channel 2 started at 160, so it must end above 180.
    EXPECT_GT(tooth[2], 160 + 20) << "the yellowed tooth lost yellow (blue rose)";
    // The lip was painted just as often, yet must stay within a distance of 2 of its colour,
    // because its low likelihood holds the effect back.
    EXPECT_LE(cv::norm(cv::Vec3i(lip[0], lip[1], lip[2]) - cv::Vec3i(190, 80, 90)), 2.0) << "the lip kept its colour";
    // Row 2 lies above the strokes at y 24 with size 12, so it must equal the starting colour
    // exactly.
    EXPECT_EQ(at(state->workingTexture, 64, 2), cv::Vec4b(226, 210, 160, 255)) << "unpainted teeth unchanged";
}

TEST_F(ToothbrushLifecycleTest, CancellingRestoresTheOpaquePicture)
{
    auto tool = presentWhiten();
    paintBothBands(*tool);
    tool->backwardTouchUpInside();

    ASSERT_EQ(editor.dismissals, std::vector<bool> {false});
    EXPECT_FALSE(state->workingTexture->useAlphaChannel);
    EXPECT_TRUE(opaque(state->workingTexture));
    const cv::Mat content = state->commonContentTexture->matrix();
    cv::Mat difference;
    cv::absdiff(content, mouth(), difference);
    // reshape(1) turns the four-channel difference into one channel, which countNonZero requires.
    // Every byte must be 0.
    EXPECT_EQ(cv::countNonZero(difference.reshape(1) != 0), 0) << "the preview is the untouched picture again";
}

TEST_F(ToothbrushLifecycleTest, TheMaskLeavesBeforeTheBackgroundAndComesBackAfter)
{
    auto tool = presentWhiten();
    tool->didEnterBackground();
    EXPECT_FALSE(state->workingTexture->useAlphaChannel);
    EXPECT_TRUE(opaque(state->workingTexture)) << "what is stored from here on has no mask";
    // Foreground comes after the background call. The likelihood must then be back, and painting
    // must whiten again.
    tool->willEnterForeground(false);

    leaveAndReturn();
    EXPECT_TRUE(state->workingTexture->useAlphaChannel);
    EXPECT_GE(at(state->workingTexture, 64, 24)[3], 200);
    paintBothBands(*tool);
    // Checked in the preview: the tooth band's channel 2 rises past 180 from 160.
    EXPECT_GT(at(state->commonContentTexture, 64, 24)[2], 160 + 20) << "whitening works after the return";
}

}  // namespace
