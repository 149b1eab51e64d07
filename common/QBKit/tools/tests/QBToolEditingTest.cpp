// What a tool does while it is open: accept and cancel, compare, modes,
// in-tool undo, tool buttons, brush values and stored slider settings.
#include "common/QBKit/tools/tests/QBToolTestSupport.h"

#include "common/QBKit/input/QBTapGestureRecognizer.h"

namespace {

using QBToolEditingTest = QBToolTest;

// Each case gets a fresh stage, so pictures, dismissals and the journal from one case cannot leak
// into the next. The working and content colours are read both inside the delegate call and
// afterwards, so they must already agree by the time the editor is told.
TEST_F(QBToolEditingTest, AcceptAndCancelReconcileThePicturesBeforeTheEditorHearsOfIt)
{
    struct Case {
        const char* name;
        bool accept;
        bool paint;
        bool expectAccepted;
        cv::Scalar working;  // at the delegate call and after
        cv::Scalar content;
        // Name of the feature hook that must appear in the journal before "chrome.iconsOut".
        const char* hook;
    };
    // Only an accepted change counts as accepted. Accepting with nothing painted is reported as
    // not accepted, and both cancels leave working and content at kWorking.
    const Case cases[] = {
        {"accept a change", true, true, true, kRed, kRed, "feature.afterForward"},
        {"accept nothing", true, false, false, kWorking, kWorking, "feature.afterForward"},
        {"cancel a change", false, true, false, kWorking, kWorking, "feature.afterBackward"},
        {"cancel nothing", false, false, false, kWorking, kWorking, "feature.afterBackward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // fresh session pictures and records
        // The fixture's SetUp does not touch the editor's dismissals or the journal, so both are
        // cleared by hand.
        editor.dismissals.clear();
        journal.clear();
        auto tool = present();
        if (c.paint)
            tool->paint(kRed);
        c.accept ? tool->forwardTouchUpInside() : tool->backwardTouchUpInside();

        ASSERT_EQ(editor.dismissals.size(), 1u);
        const Dismissal& seen = editor.dismissals[0];
        EXPECT_EQ(seen.accepted, c.expectAccepted);
        EXPECT_EQ(seen.working, bytes(c.working));
        EXPECT_EQ(seen.content, bytes(c.content));
        EXPECT_EQ(colourOf(state->workingTexture), bytes(c.working));
        EXPECT_EQ(colourOf(state->originalTexture), bytes(kOriginal)) << "the original is never touched";
        // Both iterators point into the same journal, so `hook < out` checks that the hook was
        // recorded before the icons began to leave.
        const auto hook = std::find(journal.begin(), journal.end(), c.hook);
        const auto out = std::find(journal.begin(), journal.end(), "chrome.iconsOut");
        EXPECT_TRUE(hook != journal.end() && hook < out) << "the hook runs before the icons leave";
        // Input is handed back once the dismissal is complete.
        EXPECT_FALSE(chrome.ignoresInput);
        // The tool is destroyed while the host and session it was built on still exist, because
        // TearDown resets both.
        tool.reset();
        TearDown();
    }
    // The loop's last TearDown left nothing set up, and the fixture's own TearDown still runs
    // after the body, so a fresh stage is built for it.
    SetUp();
}

// With holdIconsOut set, the icon animation's completion is parked in chrome.pendingIconsOut. The
// tool stays halfway through handing itself back, with input ignored.
TEST_F(QBToolEditingTest, InputIsIgnoredUntilTheToolIsHandedBackAndASecondPressIsIgnored)
{
    auto tool = present();
    tool->paint(kRed);
    chrome.holdIconsOut = true;
    tool->forwardTouchUpInside();
    EXPECT_TRUE(chrome.ignoresInput);
    // Both presses land while input is ignored, and the checks below show that neither the cancel
    // nor the second accept takes effect.
    tool->backwardTouchUpInside();
    tool->forwardTouchUpInside();
    EXPECT_EQ(colourOf(state->commonContentTexture), bytes(kRed)) << "the late cancel did not undo the preview";
    EXPECT_TRUE(editor.dismissals.empty());
    // Running the parked completion is what delivers the single accepted dismissal.
    chrome.finishIconsOut();
    ASSERT_EQ(editor.dismissals.size(), 1u);
    EXPECT_TRUE(editor.dismissals[0].accepted);
    EXPECT_FALSE(chrome.ignoresInput);
}

// onDismiss destroys the tool from inside its own forward handler. The test passes only if nothing
// touches the tool after the delegate call returns and the accepted red still reaches the working
// picture.
TEST_F(QBToolEditingTest, TheEditorMayDestroyTheToolWhenHandedIt)
{
    auto tool = present();
    editor.onDismiss = [&](QBFeatureViewController&) { tool.reset(); };
    tool->paint(kRed);
    tool->forwardTouchUpInside();
    EXPECT_EQ(tool, nullptr);
    EXPECT_EQ(colourOf(state->workingTexture), bytes(kRed));
}

// Before compare, the tool supplies no override texture and the frame shows the preview. While
// compare is held, the working texture overrides it for drawing only.
TEST_F(QBToolEditingTest, HoldingCompareShowsThePictureBeforeTheTool)
{
    auto tool = present();
    tool->paint(kRed);
    EXPECT_EQ(frameColour(), bytes(kRed));
    EXPECT_EQ(tool->contentTextureForOverride(), nullptr);

    tool->compareIn();
    EXPECT_TRUE(host->renderRequested()) << "holding compare redraws";
    EXPECT_EQ(tool->contentTextureForOverride(), state->workingTexture);
    EXPECT_EQ(frameColour(), bytes(kWorking));
    EXPECT_EQ(colourOf(state->commonContentTexture), bytes(kRed)) << "the preview itself is kept";

    tool->compareOut();
    EXPECT_EQ(frameColour(), bytes(kRed));
    // The compare hook fires once for the press and not again on release.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "feature.comparePressed"), 1);
}

// setChanged fires the content-changed hook only when the flag actually flips, while the compare
// button fades over 0.2 on every call.
TEST_F(QBToolEditingTest, TheCompareButtonFollowsTheChangedFlag)
{
    auto tool = present();
    EXPECT_FALSE(chrome.visible(QBToolControl::kCompare)) << "nothing to compare yet";
    journal.clear();
    struct Step {
        bool changed;
        bool visible;
        Journal hooks;
    };
    const Step steps[] = {
        {true, true, {"feature.contentChanged yes"}},
        {true, true, {}},  // no change, no hook
        {false, false, {"feature.contentChanged no"}},
    };
    for (const Step& step : steps) {
        journal.clear();
        tool->setChanged(step.changed);
        EXPECT_EQ(chrome.visible(QBToolControl::kCompare), step.visible);
        EXPECT_EQ(chrome.fadeDuration[QBToolControl::kCompare], 0.2);
        EXPECT_EQ(journal, step.hooks);
    }
}

// Move mode hands touches to canvas navigation and disables the tool's own gesture recognisers.
// Operate mode reverses both and selects the default tool button instead of the mode button.
TEST_F(QBToolEditingTest, ModesSwitchNavigationGesturesAndButtons)
{
    auto tool = present();
    // Registered as a feature gesture so that its enabled flag shows which mode the tool is in.
    auto tap = std::make_shared<QBTapGestureRecognizer>();
    tool->addFeatureGestureRecognizer(tap);
    struct Case {
        QBFeatureMode mode;
        QBNavigationMode navigation;
        bool gestures;
        bool modeSelected;
        bool defaultToolSelected;
    };
    const Case cases[] = {
        {QBFeatureModeMove, QBNavigationMode::Full, false, true, false},
        {QBFeatureModeOperate, QBNavigationMode::None, true, false, true},
    };
    for (const Case& c : cases) {
        tool->setMode(c.mode);
        EXPECT_EQ(tool->qbView()->navigationMode(), c.navigation) << c.mode;
        EXPECT_EQ(tap->isEnabled(), c.gestures) << c.mode;
        EXPECT_EQ(chrome.selected[QBToolControl::kMode], c.modeSelected) << c.mode;
        EXPECT_EQ(chrome.selected[QBToolControl::kDefaultTool], c.defaultToolSelected) << c.mode;
    }
}

// Two presses return to operate, and only the press into move mode journals feature.movePressed.
TEST_F(QBToolEditingTest, TheModeButtonTogglesAndAnnouncesOnlyMoving)
{
    auto tool = present();
    EXPECT_EQ(tool->mode(), QBFeatureModeOperate) << "tools open operating";
    journal.clear();
    tool->modeTouchUpInside();
    EXPECT_EQ(tool->mode(), QBFeatureModeMove);
    tool->modeTouchUpInside();
    EXPECT_EQ(tool->mode(), QBFeatureModeOperate);
    EXPECT_EQ(journal, Journal {"feature.movePressed"});
}

// Trace: painting red then green leaves the undo stack as [kWorking, kRed] with kGreen shown. The
// first undo shows kRed and moves kGreen to redo. The second shows kWorking and empties the undo
// stack, so undo is disabled. The third finds nothing and runs no beforeUndo hook, yet the buttons
// are still updated. Redo walks back the same way.
TEST_F(QBToolEditingTest, InToolUndoStepsThroughThePreviewAndKeepsTheButtonsInStep)
{
    auto tool = present();
    EXPECT_FALSE(tool->undoRedoButtonsShown());
    EXPECT_FALSE(chrome.visible(QBToolControl::kUndo));
    tool->paint(kRed);
    tool->paint(kGreen);

    struct Step {
        const char* press;  // "undo" or "redo"
        cv::Scalar content;
        bool undoEnabled;
        bool redoEnabled;
        const char* hook;  // null: the step was not possible
    };
    const Step steps[] = {
        {"undo", kRed, true, true, "undoable.beforeUndo"},
        {"undo", kWorking, false, true, "undoable.beforeUndo"},
        {"undo", kWorking, false, true, nullptr},
        {"redo", kRed, true, true, "undoable.beforeRedo"},
        {"redo", kGreen, true, false, "undoable.beforeRedo"},
        {"redo", kGreen, true, false, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.press);
        journal.clear();
        std::string(step.press) == "undo" ? tool->undoTouchUpInside() : tool->redoTouchUpInside();
        EXPECT_EQ(colourOf(state->commonContentTexture), bytes(step.content));
        EXPECT_EQ(chrome.enabled[QBToolControl::kUndo], step.undoEnabled);
        EXPECT_EQ(chrome.enabled[QBToolControl::kRedo], step.redoEnabled);
        EXPECT_TRUE(chrome.visible(QBToolControl::kUndoRedoContainer));
        // Every press ends with afterUpdateButtons, whether or not a step was taken.
        Journal expected;
        if (step.hook)
            expected.push_back(step.hook);
        expected.push_back("undoable.afterUpdateButtons");
        EXPECT_EQ(journal, expected);
    }
}

// After one red stroke, the sequence undo, redo, undo leaves kWorking shown with kRed on the redo
// stack, so the redo button stays visible.
TEST_F(QBToolEditingTest, UndoButtonsFadeOutWhenNoStepIsLeft)
{
    auto tool = present();
    tool->paint(kRed);
    ASSERT_TRUE(chrome.visible(QBToolControl::kUndo));
    tool->undoTouchUpInside();
    tool->redoTouchUpInside();
    tool->undoTouchUpInside();
    EXPECT_TRUE(chrome.visible(QBToolControl::kRedo)) << "redo is still possible";
    // A tool whose history is empty from the start shows nothing.
    auto fresh = present<OtherSampleTool>();
    // The fresh tool shares the one chrome double, so these checks see the buttons as the new tool
    // set them: hidden and faded over 0.25.
    for (const char* name : {QBToolControl::kUndoRedoContainer, QBToolControl::kUndo, QBToolControl::kRedo}) {
        EXPECT_FALSE(chrome.visible(name)) << name;
        EXPECT_EQ(chrome.fadeDuration[name], 0.25) << name;
    }
    EXPECT_FALSE(chrome.enabled[QBToolControl::kUndo]);
    EXPECT_FALSE(chrome.enabled[QBToolControl::kRedo]);
}

TEST_F(QBToolEditingTest, TouchesNearTheUndoButtonsAreRecognised)
{
    // The frames are set before the tools appear, so the tools can read them through controlFrame.
    chrome.frames[QBToolControl::kUndo] = {78, 78, 44, 44};   // centre (100, 100)
    chrome.frames[QBToolControl::kRedo] = {478, 78, 44, 44};  // far away
    auto withHistory = present();
    withHistory->paint(kRed);
    auto withoutHistory = present<OtherSampleTool>();  // its buttons stay hidden
    struct Case {
        SampleTool* tool;
        QBPoint point;
        bool near;
    };
    // More traces: (500, 140) is 40 from the redo centre (500, 100), inside 44 + 5; (100, 148.9)
    // is 48.9 from the undo centre, just inside 49.
    const Case cases[] = {
        {withHistory.get(), {148, 100}, true},     // 48 < 44 + 5
        {withHistory.get(), {150, 100}, false},    // 50 > 49
        {withHistory.get(), {100, 148.9}, true},
        {withHistory.get(), {134, 134}, true},     // 48.08 along the diagonal
        {withHistory.get(), {500, 140}, true},     // near the redo button
        {withoutHistory.get(), {100, 100}, false}, // hidden buttons guard nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.tool->buttonsSafetyRadius, 5);
        EXPECT_EQ(c.tool->isPointNearUndoRedoButtons(c.point), c.near) << c.point.x << "," << c.point.y;
    }
}

// Size and opacity share one table. Out-of-range values are pinned to 0 or 1 and in-range ones are
// kept exactly, so exact double equality is expected.
TEST_F(QBToolEditingTest, BrushValuesAreClampedToTheUnitRange)
{
    auto tool = present();
    struct Case {
        double given;
        double stored;
    };
    for (const Case c : {Case {1.5, 1}, Case {-0.2, 0}, Case {0.35, 0.35}, Case {1, 1}}) {
        tool->brushSizeChanged(c.given);
        tool->brushOpacityChanged(c.given);
        EXPECT_EQ(tool->brushSize(), c.stored) << c.given;
        EXPECT_EQ(tool->brushOpacity(), c.stored) << c.given;
    }
}

// Pressing eraser deselects brush because both are in mutexToolButtons, while grid, which is
// outside that set, stays selected alongside it.
TEST_F(QBToolEditingTest, MutexToolButtonsKeepOneSelectedAndHelpSetsThemAside)
{
    auto tool = present();
    tool->mutexToolButtons = {"tool.brush", "tool.eraser"};
    tool->toolButtonPressed("tool.brush");
    tool->toolButtonPressed("tool.grid");  // not exclusive
    tool->toolButtonPressed("tool.eraser");
    EXPECT_EQ(tool->selectedToolButtons(), (std::set<std::string> {"tool.eraser", "tool.grid"}));
    EXPECT_FALSE(chrome.selected["tool.brush"]);

    // Help clears the selection and the buttons' selected look. When help disappears, the same set
    // comes back, still without brush.
    tool->helpWillAppear(0.3);
    EXPECT_TRUE(tool->isHelpShowing());
    EXPECT_TRUE(tool->selectedToolButtons().empty());
    EXPECT_FALSE(chrome.selected["tool.eraser"]);
    tool->helpDidDisappear(0.3);
    EXPECT_EQ(tool->selectedToolButtons(), (std::set<std::string> {"tool.eraser", "tool.grid"}));
    EXPECT_TRUE(chrome.selected["tool.eraser"]);
    EXPECT_FALSE(chrome.selected["tool.brush"]);
}

// Accepting and cancelling both store the slider values under the tool's name() and
// "SlidersSettings". The next tool with that name writes them back over whatever the chrome holds.
TEST_F(QBToolEditingTest, SliderValuesAreStoredOnLeavingAndRestoredOnComing)
{
    struct Case {
        const char* name;
        bool accept;
    };
    for (const Case c : {Case {"accept", true}, Case {"cancel", false}}) {
        SCOPED_TRACE(c.name);
        // Stored settings are cleared per case, so the cancel case cannot pass on values left by
        // the accept case.
        settings.values.clear();
        chrome.sliders = {{"radius", 0.25}, {"strength", 0.75}};
        auto tool = present();
        c.accept ? tool->forwardTouchUpInside() : tool->backwardTouchUpInside();
        const nlohmann::json stored = settings.settingsForFeature("Sample", "SlidersSettings");
        EXPECT_EQ(stored, (nlohmann::json {{"radius", 0.25}, {"strength", 0.75}}));

        // These differ from the stored values, so reading 0.25 and 0.75 afterwards proves that a
        // restore happened.
        chrome.sliders = {{"radius", 0.9}, {"strength", 0.1}};
        auto again = present();
        EXPECT_EQ(chrome.sliders["radius"], 0.25);
        EXPECT_EQ(chrome.sliders["strength"], 0.75);
    }
}

// The second tool finds a 1 by 1 background texture already in the session and keeps that same
// object instead of making a new one.
TEST_F(QBToolEditingTest, TheBackgroundTextureIsReusedWhenItsSizeFits)
{
    auto first = present();
    const auto background = state->commonBackgroundTexture;
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->size(), (QBSize {1, 1}));
    auto second = present();
    EXPECT_EQ(state->commonBackgroundTexture, background);
}

}  // namespace
