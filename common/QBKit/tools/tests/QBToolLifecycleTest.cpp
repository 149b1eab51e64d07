// How a tool comes and goes: the order of its hooks, the help it opens once,
// and how it survives the application leaving and returning.
#include "common/QBKit/tools/tests/QBToolTestSupport.h"

#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"

namespace {

using QBToolLifecycleTest = QBToolTest;

// The expected journal fixes the whole order from loading through disappearing. The chrome entries
// come from RecordingChrome, whose note writes into the same journal.
TEST_F(QBToolLifecycleTest, HooksRunInLifecycleOrder)
{
    auto tool = present();
    EXPECT_TRUE(tool->qbViewReady());
    tool->viewWillDisappear(false);
    tool->viewDidDisappear(false);

    const Journal expected = {
        // loading
        "base.addModules", "module.viewDidLoad", "feature.beforeViewDidLoad", "feature.afterViewDidLoad",
        "undoable.afterViewDidLoad",
        // appearing: the canvas is set up between the module's set-up calls
        "feature.beforeViewWillAppear", "module.qbViewWillSetup", "base.preSetup", "base.postSetup",
        "module.qbViewDidSetup", "module.viewWillAppear", "undoable.afterUpdateButtons", "undoable.afterViewWillAppear",
        "module.viewDidAppear", "chrome.showHelp SampleHelp", "chrome.iconsIn", "feature.afterViewDidAppear",
        // disappearing
        "module.viewWillDisappear", "module.viewDidDisappear"};
    EXPECT_EQ(journal, expected);
    // Adding a module makes the tool its owner.
    EXPECT_EQ(tool->module->moduleOwner(), tool.get());
}

// After removeModule, the module has no owner and receives no further lifecycle calls.
TEST_F(QBToolLifecycleTest, RemovingAModuleStopsItsCallsAndClearsItsOwner)
{
    auto tool = present();
    auto module = tool->module;
    tool->removeModule(module);
    EXPECT_EQ(module->moduleOwner(), nullptr);
    journal.clear();
    tool->viewWillDisappear(false);
    EXPECT_TRUE(std::find(journal.begin(), journal.end(), "module.viewWillDisappear") == journal.end());
}

// Both classes return the help file "SampleHelp", so one counter covers both. Showing the first
// class again leaves the count unchanged, while OtherSampleTool raises it and leaves
// "OtherSampleTool.helpShown" in the session.
TEST_F(QBToolLifecycleTest, HelpOpensByItselfOnlyTheFirstTimeAClassIsShown)
{
    const auto helpCount = [&] { return std::count(journal.begin(), journal.end(), "chrome.showHelp SampleHelp"); };
    present();
    EXPECT_EQ(helpCount(), 1);
    present();
    EXPECT_EQ(helpCount(), 1) << "same class again";
    present<OtherSampleTool>();
    EXPECT_EQ(helpCount(), 2) << "another class has its own first time";
    EXPECT_TRUE(state->queryEvent("OtherSampleTool.helpShown"));
}

// Disappearing saves the canvas zoom and visible rectangle in the session, and the next tool
// starts from them.
TEST_F(QBToolLifecycleTest, TheNextScreenStartsWhereThisOneEnded)
{
    auto first = present();
    first->qbView()->zoomToRect({10, 10, 24, 16}, false);
    const QBViewState left = first->qbView()->state();
    first->viewWillDisappear(false);
    first->viewDidDisappear(false);
    ASSERT_TRUE(state->viewState.has_value());
    EXPECT_EQ(state->viewState->zoomScale, left.zoomScale);

    auto second = present();
    EXPECT_NEAR(second->qbView()->zoomScale(), left.zoomScale, 1e-9);
    EXPECT_NEAR(second->qbView()->visibleContentRect().x, left.visibleContentRect.x, 1e-6);
}

// With no content texture the view is never set up, and the canvas control is hidden.
TEST_F(QBToolLifecycleTest, WithoutAContentTextureTheCanvasStaysHidden)
{
    state->commonContentTexture.reset();
    auto tool = present();
    EXPECT_FALSE(tool->qbViewReady());
    EXPECT_TRUE(chrome.hidden[QBToolControl::kCanvas]);
}

// The tool is built by hand rather than through present(). It is loaded but never appeared, and
// has no delegate, no settings and no view on the host.
TEST_F(QBToolLifecycleTest, AppearanceCallsWhileAwayAreLoggedAsErrors)
{
    struct Case {
        const char* call;
        // Member pointers to the QBViewController methods; calls through them still dispatch to
        // the tool's overrides.
        void (QBViewController::*method)(bool);
    };
    const Case cases[] = {
        {"viewWillAppear", &QBViewController::viewWillAppear},
        {"viewDidAppear", &QBViewController::viewDidAppear},
        {"viewWillDisappear", &QBViewController::viewWillDisappear},
        {"viewDidDisappear", &QBViewController::viewDidDisappear},
    };
    auto tool = std::make_unique<SampleTool>(*host, journal);
    tool->setChrome(&chrome);
    tool->loadViewIfNeeded();
    application->applicationDidEnterBackground();
    for (const Case& c : cases) {
        // A new capture per call, so each error message is checked on its own.
        QBLogCapture capture;
        (tool.get()->*c.method)(false);
        EXPECT_TRUE(capture.contains(QBLogLevelError, std::string("SampleTool-") + c.call + " called after entering background"))
            << c.call;
    }
    EXPECT_FALSE(tool->qbViewReady()) << "nothing is set up while away";

    // After the return, the same call logs nothing and sets up the canvas.
    application->waitForBackgroundWork();
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
    QBLogCapture capture;
    tool->viewWillAppear(false);
    EXPECT_FALSE(capture.containsAtLeast(QBLogLevelError));
    EXPECT_TRUE(tool->qbViewReady());
}

// A tool that has appeared loses its texture drawer while away. One that already disappeared is
// not told, so it keeps its drawer and its compare state.
TEST_F(QBToolLifecycleTest, LeavingDetachesTheCanvasAndReturningShowsThePreviewAgain)
{
    struct Case {
        const char* name;
        bool disappearedFirst;  // an unregistered tool is not told
    };
    for (const Case c : {Case {"on screen", false}, Case {"gone", true}}) {
        SCOPED_TRACE(c.name);
        auto tool = present();
        tool->paint(kRed);
        tool->compareIn();
        if (c.disappearedFirst) {
            tool->viewWillDisappear(false);
            tool->viewDidDisappear(false);
        }
        application->applicationDidEnterBackground();
        EXPECT_EQ(tool->qbView()->textureDrawer() == nullptr, !c.disappearedFirst) << "detached while away";
        application->waitForBackgroundWork();
        application->applicationWillEnterForeground();
        ASSERT_TRUE(application->waitUntilInForeground());
        EXPECT_NE(tool->qbView()->textureDrawer(), nullptr);
        EXPECT_EQ(tool->showOriginal(), c.disappearedFirst) << "compare is released by the return";
        if (!c.disappearedFirst) {
            EXPECT_TRUE(tool->qbViewReady());
            EXPECT_EQ(frameColour(), bytes(kRed));
        }
    }
}

// didEnterForeground is called directly with an error flag. A failed return cancels the tool and
// drops the session's working picture, and in both cases compare is released.
TEST_F(QBToolLifecycleTest, AFailedReturnCancelsTheTool)
{
    struct Case {
        bool error;
        size_t dismissals;
        bool sessionKept;
    };
    for (const Case c : {Case {false, 0, true}, Case {true, 1, false}}) {
        SCOPED_TRACE(c.error ? "error" : "no error");
        editor.dismissals.clear();
        auto tool = present();
        tool->paint(kRed);
        tool->compareIn();
        tool->didEnterForeground(c.error);
        EXPECT_FALSE(tool->showOriginal());
        ASSERT_EQ(editor.dismissals.size(), c.dismissals);
        if (c.dismissals) {
            EXPECT_FALSE(editor.dismissals[0].accepted);
        }
        EXPECT_EQ(state->workingTexture != nullptr, c.sessionKept);
    }
}

// The icon animation finishes while away, but the dismissal is held until the return and only then
// arrives, accepted.
TEST_F(QBToolLifecycleTest, AToolHandedBackWhileAwayReachesTheEditorOnlyAfterTheReturn)
{
    auto tool = present();
    tool->paint(kRed);
    chrome.holdIconsOut = true;
    tool->forwardTouchUpInside();
    EXPECT_TRUE(chrome.ignoresInput);
    application->applicationDidEnterBackground();
    chrome.finishIconsOut();
    EXPECT_TRUE(editor.dismissals.empty()) << "the editor's history push is GL work";
    application->waitForBackgroundWork();
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
    ASSERT_EQ(editor.dismissals.size(), 1u);
    EXPECT_TRUE(editor.dismissals[0].accepted);
    EXPECT_FALSE(chrome.ignoresInput);
}

// The tool is destroyed while its dismissal waits for the return, and nothing reaches the editor
// afterwards.
TEST_F(QBToolLifecycleTest, WorkWaitingForTheReturnIsDroppedWithItsTool)
{
    auto tool = present();
    chrome.holdIconsOut = true;
    tool->backwardTouchUpInside();
    application->applicationDidEnterBackground();
    chrome.finishIconsOut();
    tool.reset();
    application->waitForBackgroundWork();
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
    EXPECT_TRUE(editor.dismissals.empty());
}

// Each case swaps in a device with padIdiom set as given and then restores the previous device.
// The tool is built without being presented, because only its orientation mask is read.
TEST_F(QBToolLifecycleTest, TabletsTurnEveryWayAndPhonesStayUpright)
{
    struct Case {
        bool pad;
        unsigned orientations;
    };
    for (const Case c : {Case {true, QBInterfaceOrientationMaskAll}, Case {false, QBInterfaceOrientationMaskPortrait}}) {
        QBDeviceFacts facts;
        facts.platformName = "Test Machine";
        facts.glMaxTextureSize = 4096;
        facts.padIdiom = c.pad;
        auto previous = QBDevice::replaceCurrentDevice(std::make_shared<QBDevice>(facts, false));
        SampleTool tool(*host, journal);
        EXPECT_EQ(tool.supportedInterfaceOrientations(), c.orientations) << (c.pad ? "tablet" : "phone");
        // Restoring keeps the fixture's device for the rest of the test and for TearDown.
        QBDevice::replaceCurrentDevice(previous);
    }
}

}  // namespace
