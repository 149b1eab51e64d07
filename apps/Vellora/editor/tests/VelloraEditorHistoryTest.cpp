// Tools and history in the editor: accepted and cancelled tools, the pictures
// undo and redo bring back across both histories (crops included), the
// buttons, compare and the hints. (The histories alone: VelloraHistoriesTest.)
#include "apps/Vellora/editor/tests/VelloraEditorTestSupport.h"

#include "common/QBKit/base/QBNotificationCenter.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "apps/Vellora/session/VelloraState.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

// Every test starts with a loaded 320×240 two-colour picture: columns 0 to 159 red, the rest blue.
// Loading it leaves one history entry, so the undo queue's nextIndex is 1 before any tool runs.
class VelloraEditorHistoryTest : public VelloraEditorTest {
protected:
    void SetUp() override
    {
        VelloraEditorTest::SetUp();
        loadPicture(twoColourPicture(320, 240));
    }
    // Looked up on each call rather than kept, so a test that loads again reads the state current
    // at that moment.
    std::shared_ptr<VelloraState> state() const { return VelloraState::currentState(); }
    // Samples row 120, column 160 of a 320×240 picture. That is the first blue column of the
    // imported picture, so any colour found there comes from a tint over the whole picture.
    cv::Vec4b workingCentre() const { return pixel(state()->workingTexture, 0.5, 0.5); }
};

TEST_F(VelloraEditorHistoryTest, TwoEditsUndoneReturnToTheImportedPicture)
{
    tint(kGreen);
    tint(kYellow);
    EXPECT_TRUE(state()->changed);
    EXPECT_TRUE(chrome.visible(VelloraEditorControl::kCompareButton));
    // The import is one entry and each accepted tint adds one, so 1 + 2 = 3.
    EXPECT_EQ(editor->undoQueue()->nextIndex(), 3u);

    editor->undoPressed();
    EXPECT_TRUE(near(workingCentre(), bytes(kGreen)));
    EXPECT_TRUE(near(pixel(state()->commonContentTexture, 0.5, 0.5), bytes(kGreen)));
    EXPECT_TRUE(state()->changed);
    editor->undoPressed();
    // The imported picture has two halves, so it is sampled at a quarter and three quarters of the
    // width rather than at the centre.
    EXPECT_TRUE(near(pixel(state()->workingTexture, 0.25, 0.5), bytes(kRed)));
    EXPECT_TRUE(near(pixel(state()->workingTexture, 0.75, 0.5), bytes(kBlue)));
    // Only back at the imported picture does changed become false; one undo short, at the green
    // edit, it stays true.
    EXPECT_FALSE(state()->changed);
    EXPECT_FALSE(chrome.visible(VelloraEditorControl::kCompareButton));
    EXPECT_TRUE(chrome.enabled[VelloraEditorControl::kRedoButton]);
    EXPECT_FALSE(chrome.enabled[VelloraEditorControl::kUndoButton]);
    EXPECT_TRUE(state()->smoothTextureNeedsUpdate);

    // Redo brings the edits back and marks the picture changed again.
    editor->redoPressed();
    EXPECT_TRUE(near(workingCentre(), bytes(kGreen)));
    EXPECT_TRUE(state()->changed);
    // The original history never moved: no crop was crossed.
    EXPECT_EQ(editor->undoQueueOriginal()->nextIndex(), 1u);
}

namespace {

// A photograph's detail: sensor noise and hard, saturated edges over
// gradients, which a lossy copy does not keep.
cv::Mat detailedPicture(int width, int height)
{
    // Signed 16-bit channels let gradient plus noise go below 0 or above 255 until convertTo
    // saturates them. Red runs 50 to 199 across (50 + 319·150/320), green 70 to 179 down, blue
    // stays 140.
    cv::Mat rgb(height, width, CV_16SC3);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            rgb.at<cv::Vec3s>(r, c) = cv::Vec3s(short(50 + c * 150 / width), short(70 + r * 110 / height), 140);
    cv::Mat noise(rgb.size(), CV_16SC3);
    // A fixed seed gives the same normal noise, standard deviation 10, on every run.
    cv::RNG(17).fill(noise, cv::RNG::NORMAL, 0, 10);
    rgb += noise;
    // For 320×240 the rectangle is x 64, y 48, 80×80, a hard saturated edge inside both blurred
    // areas. Its colour is given in RGB order because the conversion below treats the channels as
    // RGB.
    cv::rectangle(rgb, cv::Rect(width / 5, height / 5, width / 4, height / 3), cv::Scalar(245, 15, 20), cv::FILLED);
    cv::Mat rgb8, rgba;
    rgb.convertTo(rgb8, CV_8UC3);
    cv::cvtColor(rgb8, rgba, cv::COLOR_RGB2RGBA);
    return rgba;
}

// clone() gives a deep copy, so later undo and redo cannot change a snapshot already taken.
cv::Mat workingPicture()
{
    return VelloraState::currentState()->workingTexture->qbImage()->image.clone();
}

// Within one level everywhere and at least 50 dB.
::testing::AssertionResult asItWas(const cv::Mat& picture, const cv::Mat& expected)
{
    // norm and PSNR need matching sizes and types, so a mismatch is reported before either is
    // computed.
    if (picture.size() != expected.size() || picture.type() != expected.type())
        return ::testing::AssertionFailure() << "another size or type";
    const double largest = cv::norm(picture, expected, cv::NORM_INF);
    const double psnr = cv::PSNR(picture, expected);
    // With 8-bit peak 255, 50 dB needs a mean squared error of at most about 0.65, taken over all
    // channels including alpha. A picture off by exactly one level everywhere has MSE 1, about
    // 48.1 dB, and fails.
    if (largest <= 1 && psnr >= 50)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "differs by up to " << largest << " levels, PSNR " << psnr << " dB";
}

}  // namespace

// Fault: undo and redo put the history's JPEG copy (quality 0.95) into the
// working picture: up to 20 levels off, and every later edit built on it.
TEST_F(VelloraEditorHistoryTest, UndoAndRedoGiveBackTheWorkingPictureAsItWas)
{
    loadPicture(detailedPicture(320, 240));
    const cv::Mat imported = workingPicture();
    std::vector<cv::Mat> edits = {imported};
    // Each step copies the last accepted picture, so edits[2] holds both blurs. Step 1 blurs x
    // 40..159 and step 2 blurs x 80..199, over y 60..149.
    for (int step = 1; step <= 2; ++step) {
        cv::Mat edited = edits.back().clone();
        // An ROI view into edited, so the in-place blur changes edited itself.
        cv::Mat area = edited(cv::Rect(40 * step, 60, 120, 90));
        cv::GaussianBlur(area, area, cv::Size(7, 7), 2.0);
        // makeEditor registers TintTool for the Smooth feature, which is why the cast holds. show
        // loads the exact pixels, with no tint.
        editWith(VelloraFeatureSmooth, [&](auto& tool) { static_cast<TintTool&>(tool).show(edited); });
        waitForHistory();
        // Stores what the editor now holds, not edited, after checking the two agree. Later undo
        // and redo are compared against the accepted result.
        edits.push_back(workingPicture());
        ASSERT_TRUE(asItWas(edits.back(), edited)) << "the accepted edit is the working picture";
    }

    editor->undoPressed();
    EXPECT_TRUE(asItWas(workingPicture(), edits[1]));
    editor->redoPressed();
    EXPECT_TRUE(asItWas(workingPicture(), edits[2]));
    // Ten more undo and redo rounds would show drift that grows each time a round loses precision.
    for (int pair = 0; pair < 10; ++pair) {
        SCOPED_TRACE(pair);
        editor->undoPressed();
        EXPECT_TRUE(asItWas(workingPicture(), edits[1]));
        editor->redoPressed();
        EXPECT_TRUE(asItWas(workingPicture(), edits[2]));
    }
    // Two undos from edits[2] pass edits[1] and reach the import.
    editor->undoPressed();
    editor->undoPressed();
    EXPECT_TRUE(asItWas(workingPicture(), imported)) << "back at the imported picture";
    EXPECT_FALSE(state()->changed);
}

TEST_F(VelloraEditorHistoryTest, EnteringAToolNamesItsScreenAndLeavesABreadcrumb)
{
    tint(kGreen);
    EXPECT_EQ(reports.screens, std::vector<std::string> {"TintTool"});
    const auto entered = std::find_if(reports.breadcrumbs.begin(), reports.breadcrumbs.end(),
        [](const std::string& line) { return line.find("] Enter feature: TintTool") != std::string::npos; });
    ASSERT_NE(entered, reports.breadcrumbs.end());
    // The search starts at entered, so the leave line must come after the enter line.
    // acceptedChanges 1 reflects the one accepted tint.
    const auto left = std::find_if(entered, reports.breadcrumbs.end(),
        [](const std::string& line) { return line.find("] Left feature: TintTool, acceptedChanges: 1") != std::string::npos; });
    EXPECT_NE(left, reports.breadcrumbs.end());
}

TEST_F(VelloraEditorHistoryTest, AToolsComparePressIsReportedLikeTheEditors)
{
    // Counts usage records whose JSON text contains compare_pressed anywhere.
    auto comparePresses = [&] {
        return std::count_if(reports.usage.begin(), reports.usage.end(),
            [](const nlohmann::json& record) { return record.dump().find("compare_pressed") != std::string::npos; });
    };
    // The tool is cancelled (false), so the count of 1 comes from the compare press alone. The
    // editor's own press then adds a second record of the same kind.
    editWith(VelloraFeatureSmooth, [&](QBFeatureViewController& tool) {
        tool.compareIn();
        tool.compareOut();
    }, false);
    EXPECT_EQ(comparePresses(), 1);
    editor->compareIn();
    editor->compareOut();
    EXPECT_EQ(comparePresses(), 2);
}

TEST_F(VelloraEditorHistoryTest, CancelledToolAddsNothing)
{
    editWith(VelloraFeatureSmooth, [&](QBFeatureViewController& tool) { static_cast<TintTool&>(tool).tint(kGreen); },
        false);
    // Only the import entry remains, and the left half is still the imported red.
    EXPECT_EQ(editor->undoQueue()->nextIndex(), 1u);
    EXPECT_FALSE(state()->changed);
    EXPECT_TRUE(near(pixel(state()->commonContentTexture, 0.25, 0.5), bytes(kRed)));
    EXPECT_EQ(chrome.toolButtonsOut, 1);
    EXPECT_EQ(chrome.toolButtonsIn, 1);
    ASSERT_GE(reports.breadcrumbs.size(), 1u);
    EXPECT_NE(reports.breadcrumbs.back().find("Left feature: TintTool, acceptedChanges: 0"), std::string::npos);
}

TEST_F(VelloraEditorHistoryTest, PastTheDepthUndoOffersToReloadTheOriginal)
{
    // Six tints after the import. Four undos then exhaust the undo queue, but the editor still
    // reports it can undo and keeps the button enabled.
    const cv::Scalar colours[] = {kGreen, kYellow, kBlue, kRed, kGreen, kYellow};
    for (const auto& colour : colours)
        tint(colour);
    for (int step = 0; step < 4; ++step)
        editor->undoPressed();
    EXPECT_FALSE(editor->undoQueue()->canUndo());
    EXPECT_TRUE(editor->canUndo());
    EXPECT_TRUE(chrome.enabled[VelloraEditorControl::kUndoButton]);
    EXPECT_TRUE(chrome.sheets.empty());

    // The fifth undo does not undo. It asks with a single sheet.
    editor->undoPressed();
    ASSERT_EQ(chrome.sheets.size(), 1u);
    EXPECT_EQ(chrome.sheets.back().title, "No undo history. Reload original image? This cannot be undone.");
    chrome.answerSheet("Reload Original");
    // Reloading the original goes through the history again, so the test waits before reading
    // pixels. Afterwards the history holds one entry and undo is no longer possible.
    waitForHistory();
    EXPECT_TRUE(near(pixel(state()->workingTexture, 0.25, 0.5), bytes(kRed)));
    EXPECT_TRUE(near(pixel(state()->workingTexture, 0.75, 0.5), bytes(kBlue)));
    EXPECT_FALSE(state()->changed);
    EXPECT_EQ(editor->undoQueue()->nextIndex(), 1u);
    EXPECT_FALSE(editor->canUndo());
}

// Each row: the crop, then undo and redo must move both pictures together.
TEST_F(VelloraEditorHistoryTest, CropsAreUndoneAndRedoneInBothHistories)
{
    // The mirror keeps width 320 but swaps the halves, so column 80 shows blue. The left-half crop
    // gives width 160, all red.
    for (const bool mirrorOnly : {false, true}) {
        SCOPED_TRACE(mirrorOnly ? "mirror" : "left half");
        loadPicture(twoColourPicture(320, 240));
        crop(mirrorOnly);
        tint(kYellow);  // an edit after the crop: undoing it leaves the original cropped
        const int croppedWidth = mirrorOnly ? 320 : 160;
        ASSERT_EQ(state()->originalTexture->width(), croppedWidth);
        // Entry 1 is the crop and entry 2 the tint. The original's history advanced to 2 for the
        // crop alone.
        EXPECT_TRUE(editor->historyEntryIsCrop(1));
        EXPECT_FALSE(editor->historyEntryIsCrop(2));
        EXPECT_EQ(editor->undoQueueOriginal()->nextIndex(), 2u);

        // Undoing the tint leaves the original's history at 2 and the original still cropped.
        editor->undoPressed();
        EXPECT_EQ(editor->undoQueueOriginal()->nextIndex(), 2u);
        EXPECT_TRUE(near(pixel(state()->originalTexture, 0.25, 0.5), bytes(mirrorOnly ? kBlue : kRed)));
        editor->undoPressed();  // the crop
        EXPECT_EQ(editor->undoQueueOriginal()->nextIndex(), 1u);
        // Undoing the crop restores width 320 in all three textures and the imported halves.
        EXPECT_EQ(state()->workingTexture->width(), 320);
        EXPECT_EQ(state()->originalTexture->width(), 320);
        EXPECT_EQ(state()->commonContentTexture->width(), 320);
        EXPECT_TRUE(near(pixel(state()->originalTexture, 0.25, 0.5), bytes(kRed)));
        EXPECT_TRUE(near(pixel(state()->originalTexture, 0.75, 0.5), bytes(kBlue)));
        EXPECT_TRUE(near(pixel(state()->workingTexture, 0.25, 0.5), bytes(kRed)));
        EXPECT_FALSE(state()->cropped);
        EXPECT_FALSE(state()->changed);

        // Redo the crop: both pictures cropped again, and the work counts as a
        // change (closing or a new photograph must ask).
        editor->redoPressed();
        EXPECT_TRUE(state()->changed);
        EXPECT_TRUE(state()->cropped);
        EXPECT_EQ(editor->undoQueueOriginal()->nextIndex(), 2u);
        EXPECT_EQ(state()->originalTexture->width(), croppedWidth);
        EXPECT_TRUE(near(pixel(state()->originalTexture, 0.25, 0.5), bytes(mirrorOnly ? kBlue : kRed)));
        EXPECT_EQ(state()->workingTexture->width(), croppedWidth);
        EXPECT_TRUE(near(pixel(state()->workingTexture, 0.25, 0.5), bytes(mirrorOnly ? kBlue : kRed)));
        // Because the redone crop counts as a change, closing asks with a sheet. Clearing the
        // sheets lets the next row start with none.
        editor->confirmCloseImage();
        ASSERT_FALSE(chrome.sheets.empty());
        EXPECT_EQ(chrome.sheets.back().title, "This cannot be undone.");
        chrome.sheets.clear();
    }
}

TEST_F(VelloraEditorHistoryTest, CompareShowsTheOriginalAndHintsComeOnce)
{
    tint(kGreen);
    // nullptr means no override: the view draws the edited picture.
    EXPECT_EQ(editor->contentTextureForOverride(), nullptr);
    editor->compareIn();
    EXPECT_EQ(editor->contentTextureForOverride(), state()->originalTexture);
    host->renderNow();
    const cv::Mat frame = host->readFrame();
    // Reads the rendered frame at mid-height, a quarter of the way across: the imported red while
    // compare is held. The tolerance is widened to 20 levels per channel for rendered output.
    EXPECT_TRUE(near(frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 4), bytes(kRed), 20));
    editor->compareOut();
    host->renderNow();
    const cv::Mat edited = host->readFrame();
    EXPECT_TRUE(near(edited.at<cv::Vec4b>(edited.rows / 2, edited.cols / 4), bytes(kGreen), 20));

    tint(kYellow);
    // By the second accepted tint exactly two hints have shown, compare first. The compare hint is
    // also recorded as an event in the state.
    ASSERT_EQ(chrome.balloons.size(), 2u);
    EXPECT_EQ(chrome.balloons[0], "compareButton: Tip: tap and hold\nto view the original");
    EXPECT_EQ(chrome.balloons[1], "undoRedoContainer: Tip: undo or redo\nyour recent changes");
    EXPECT_TRUE(state()->queryEvent("main.compareShown"));
}

TEST_F(VelloraEditorHistoryTest, ClosingAsksOnlyWhenThereIsWorkToLose)
{
    editor->confirmCloseImage();  // nothing changed yet: closes at once
    EXPECT_TRUE(chrome.sheets.empty());
    EXPECT_FALSE(state()->loaded);
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Welcome);
    EXPECT_FALSE(chrome.visible(VelloraEditorControl::kUndoButton));

    // Loading again after closing returns the editor to Editing, and the tint makes the picture
    // changed, so closing now asks.
    loadPicture(twoColourPicture(320, 240));
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Editing);
    tint(kGreen);
    editor->confirmCloseImage();
    ASSERT_EQ(chrome.sheets.size(), 1u);
    // Cancel keeps the picture loaded. Close Image then unloads it, returns to Welcome and leaves
    // a closing breadcrumb as the last one.
    chrome.answerSheet("Cancel");
    EXPECT_TRUE(state()->loaded);
    editor->confirmCloseImage();
    chrome.answerSheet("Close Image");
    EXPECT_FALSE(state()->loaded);
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Welcome);
    EXPECT_NE(reports.breadcrumbs.back().find("Closing image"), std::string::npos);
}

TEST_F(VelloraEditorHistoryTest, OutOfMemoryDuringAToolEndsOnTheOutOfMemoryScreen)
{
    // The tool is entered directly, not through editWith, so it is still presented when the
    // notification arrives.
    editor->transitionToFeature(VelloraFeatureSmooth);
    ASSERT_NE(editor->presentedTool(), nullptr);
    static_cast<TintTool*>(editor->presentedTool())->tint(kGreen);
    // Posts the texture drawer's out-of-memory notification with an error-info entry. The editor
    // reacts on the main loop, hence waitFor.
    QBNotificationCenter::defaultCenter().postNotification(QBTextureDrawer::kOutOfMemoryNotification, nullptr,
        {{QBTextureDrawer::kOutOfMemoryErrorInfoKey, "test"}});
    ASSERT_TRUE(waitFor([this] { return editor->screenState() == VelloraScreenState::OutOfMemory; }));
    // The tool is dismissed, the session unloaded and its working texture released.
    EXPECT_EQ(editor->presentedTool(), nullptr);
    EXPECT_FALSE(state()->loaded);
    EXPECT_EQ(state()->workingTexture, nullptr);
}
