/*
 * Builds the tool tests' stage and implements the recording editor and the sample tool's strokes
 * and undo hooks. SetUp makes 96 by 64 solid-colour session pictures and an off-screen host of the
 * same size. Every colour check samples the centre pixel, row 32 and column 48, of a texture or of
 * a rendered frame. TearDown returns the shared application to the foreground before releasing the
 * host, session and device, so each test starts the same way.
 */
#include "common/QBKit/tools/tests/QBToolTestSupport.h"

#include "common/QBKit/texture/QBCachedTexture.h"

namespace {
constexpr int kWidth = 96;
constexpr int kHeight = 64;
}  // namespace

// The centre pixels are read at the moment of the call, before onDismiss runs and may destroy the
// tool. A missing texture leaves its field default-constructed.
void RecordingEditor::dismissQBFeatureViewController(QBFeatureViewController& controller, bool accepted)
{
    auto state = QBGlobalState::currentState();
    Dismissal dismissal;
    dismissal.accepted = accepted;
    if (state->workingTexture)
        dismissal.working = state->workingTexture->matrix().at<cv::Vec4b>(kHeight / 2, kWidth / 2);
    if (state->commonContentTexture)
        dismissal.content = state->commonContentTexture->matrix().at<cv::Vec4b>(kHeight / 2, kWidth / 2);
    dismissals.push_back(dismissal);
    if (onDismiss)
        onDismiss(controller);
}

// The current picture goes onto the undo stack before the fill, and a new stroke empties the redo
// stack so canRedo turns false. updateButtons then reflects both stacks.
void SampleTool::paint(const cv::Scalar& colour)
{
    auto content = contentTextureForQBView();
    undoStack_.push_back(content->matrix());
    redoStack_.clear();
    content->loadMat(cv::Mat(content->height(), content->width(), CV_8UC4, colour));
    setChanged(true);
    qbView()->setNeedsDisplay();
    updateButtons();
}

void SampleTool::qbBaseViewControllerAddModules()
{
    note("base.addModules");
    module = std::make_shared<RecordingModule>(journal_);
    addModule(module);
}

// Moves the shown picture onto the redo stack and loads the last undo entry. back() on an empty
// vector is undefined, so this relies on being reached only while canUndo() holds.
void SampleTool::qbUndoableFeatureViewControllerBeforeUndo()
{
    note("undoable.beforeUndo");
    auto content = contentTextureForQBView();
    redoStack_.push_back(content->matrix());
    content->loadMat(undoStack_.back());
    undoStack_.pop_back();
}

// The mirror of beforeUndo, and it likewise relies on canRedo() holding.
void SampleTool::qbUndoableFeatureViewControllerBeforeRedo()
{
    note("undoable.beforeRedo");
    auto content = contentTextureForQBView();
    undoStack_.push_back(content->matrix());
    content->loadMat(redoStack_.back());
    redoStack_.pop_back();
}

void QBToolTest::SetUp()
{
    QBGLTest::SetUp();
    // One application (and so one GL context) for the whole process: the
    // kit caches its programs per process, so a second context would find
    // names of the first.
    application = &headlessApplication();
    ASSERT_TRUE(application->hasGLContext());
    device = std::make_unique<QBScopedDevice>(4096);
    state = std::make_shared<QBGlobalState>();
    QBGlobalState::setInstance(state);
    const cv::Mat working(kHeight, kWidth, CV_8UC4, kWorking);
    state->originalTexture = QBCachedTexture::createWithMat(cv::Mat(kHeight, kWidth, CV_8UC4, kOriginal));
    // Working and content start equal, so a tool opens with nothing to compare.
    state->workingTexture = QBCachedTexture::createWithMat(working);
    state->commonContentTexture = QBCachedTexture::createWithMat(working);
    host = std::make_unique<QBOffscreenViewHost>(QBSize {kWidth, kHeight});
    chrome.journal = &journal;
}

void QBToolTest::TearDown()
{
    // The application outlives the test, so pending work is finished and the application is
    // brought back to the foreground for the next test.
    if (application) {
        application->waitForBackgroundWork();
        if (!application->inForeground()) {
            application->applicationWillEnterForeground();
            application->waitUntilInForeground();
        }
    }
    // A parked icon completion is dropped without being run.
    chrome.pendingIconsOut = nullptr;
    host.reset();
    if (state) {
        state->reset();
        state->commonBackgroundTexture.reset();
    }
    QBGlobalState::setInstance(nullptr);
    state.reset();
    device.reset();
}

cv::Vec4b QBToolTest::frameColour()
{
    // Renders first, so the frame reflects the latest state.
    host->renderNow();
    const cv::Mat frame = host->readFrame();
    return frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2);
}

cv::Vec4b QBToolTest::colourOf(const std::shared_ptr<QBTexture>& texture)
{
    return texture->matrix().at<cv::Vec4b>(kHeight / 2, kWidth / 2);
}

// Each channel is truncated to uchar; all the fixture colours lie within 0 to 255.
cv::Vec4b QBToolTest::bytes(const cv::Scalar& colour)
{
    return cv::Vec4b(uchar(colour[0]), uchar(colour[1]), uchar(colour[2]), uchar(colour[3]));
}

void QBToolTest::leaveAndReturn()
{
    application->applicationDidEnterBackground();
    application->waitForBackgroundWork();
    application->applicationWillEnterForeground();
    // An ASSERT failure here returns only from this helper, not from the test that called it.
    ASSERT_TRUE(application->waitUntilInForeground());
}
