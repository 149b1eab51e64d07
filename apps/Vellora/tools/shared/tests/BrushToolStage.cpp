/*
 * Drives brush tools headlessly: SetUp takes the process-wide application, stage swaps in a test
 * device and a fresh global session seeded with the test picture, and present or presentTool
 * builds a tool on the off-screen host and brings it through load and appear. stroke then feeds
 * one-finger touch events with a frame after each move. TearDown undoes this in reverse and
 * restores the device that was current before the first stage call.
 */
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"

#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/input/QBTouchEvent.h"
#include "common/QBKit/texture/QBCachedTexture.h"

void BrushToolStage::SetUp()
{
    QBGLTest::SetUp();
    application = &headlessApplication();
    ASSERT_TRUE(application->hasGLContext());
}

void BrushToolStage::TearDown()
{
    application->waitForBackgroundWork();
    // A test that left the application in the background is brought back, so the next test starts
    // in the foreground.
    if (!application->inForeground()) {
        application->applicationWillEnterForeground();
        application->waitUntilInForeground();
    }
    // The canvas goes first, then the session is reset, unregistered as the global instance and
    // released.
    host.reset();
    if (state)
        state->reset();
    QBGlobalState::setInstance(nullptr);
    state.reset();
    if (deviceReplaced_)
        QBDevice::replaceCurrentDevice(previousDevice_);
}

void BrushToolStage::stage(bool tablet, const cv::Mat& picture, QBSize view, double screenScale)
{
    QBDeviceFacts facts;
    facts.platformName = "Test Machine";
    facts.glRenderer = "test renderer";
    facts.glMaxTextureSize = 4096;
    facts.glMaxCombinedTextureUnits = 16;
    facts.padIdiom = tablet;
    facts.screenScale = screenScale;
    // Only the device in place before the first stage call is kept, so several stage calls in one
    // test still restore that one on TearDown.
    auto previous = QBDevice::replaceCurrentDevice(std::make_shared<QBDevice>(facts, !tablet));
    if (!deviceReplaced_)
        previousDevice_ = previous;
    deviceReplaced_ = true;

    state = std::make_shared<VelloraState>();
    QBGlobalState::setInstance(state);
    state->loaded = true;
    // Three separate textures are made from the same picture, so the original, working and content
    // textures start equal but are distinct objects.
    state->originalTexture = QBCachedTexture::createWithMat(picture);
    state->workingTexture = QBCachedTexture::createWithMat(picture);
    state->commonContentTexture = QBCachedTexture::createWithMat(picture);
    // The smoothed copies are built from the working texture here, so they exist before any tool
    // is shown.
    state->updateSmoothTexturesFromTexture(state->workingTexture);
    host = std::make_unique<QBOffscreenViewHost>(view, screenScale);
}

std::unique_ptr<QBFeatureViewController> BrushToolStage::presentTool(const Maker& make)
{
    auto tool = make(*host);
    if (tool)
        show(*tool);
    return tool;
}

std::unique_ptr<QBBrushAndEraseFeatureViewController> BrushToolStage::present(const Maker& make)
{
    auto made = make(*host);
    // When the made tool is not a brush tool, made still owns it and destroys it on return, and
    // nothing is shown.
    auto* brushTool = dynamic_cast<QBBrushAndEraseFeatureViewController*>(made.get());
    if (!brushTool)
        return nullptr;
    // Released before being wrapped again, so the object is owned by exactly one unique_ptr at any
    // time.
    made.release();
    std::unique_ptr<QBBrushAndEraseFeatureViewController> tool(brushTool);
    show(*tool);
    return tool;
}

void BrushToolStage::show(QBFeatureViewController& tool)
{
    // Chrome and view are set before the controller loads and appears, and one frame is rendered
    // at the end.
    tool.setChrome(&chrome);
    host->setView(tool.qbView());
    tool.loadViewIfNeeded();
    tool.viewWillAppear(false);
    tool.viewDidAppear(false);
    host->renderNow();
}

namespace {

QBTouch touchAt(QBPoint at, QBTouchPhase phase)
{
    QBTouch touch;
    // Every event carries the same identifier, so began, moved and ended read as one finger.
    touch.identifier = 1;
    touch.location = {at.x, at.y};
    touch.phase = phase;
    return touch;
}

}  // namespace

void BrushToolStage::stroke(QBBrushAndEraseFeatureViewController& tool, const std::vector<QBPoint>& points)
{
    // points must hold at least one point, as front and back are read directly; a single point
    // gives a began and an ended at the same place with no move.
    const QBTouch down = touchAt(points.front(), QBTouchPhase::Began);
    tool.touchesBegan({down}, {0, {down}});
    for (size_t i = 1; i < points.size(); ++i) {
        const QBTouch move = touchAt(points[i], QBTouchPhase::Moved);
        tool.touchesMoved({move}, {0, {move}});
        // A frame follows each move, as on a device where drawing runs between motion events.
        host->renderNow();
    }
    const QBTouch up = touchAt(points.back(), QBTouchPhase::Ended);
    tool.touchesEnded({up}, {0, {up}});
    host->renderNow();
}

void BrushToolStage::leaveAndReturn()
{
    application->applicationDidEnterBackground();
    application->waitForBackgroundWork();
    application->applicationWillEnterForeground();
    // Fails the test if the foreground is not reached.
    ASSERT_TRUE(application->waitUntilInForeground());
}
