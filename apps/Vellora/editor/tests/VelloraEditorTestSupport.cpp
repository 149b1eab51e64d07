/*
 * Editor test support records what the editor shows and asks, and drives it with two small tools.
 * The recording chrome keeps alerts, sheets, visibility and hints, and answers a question by its
 * button title. TintTool overwrites the content and TestCropTool mirrors or halves both pictures.
 * The fixture builds device, session, offscreen host, usage recorder and editor, in that order,
 * and TearDown removes them starting with the editor. The load and edit helpers run the main loop
 * until imports and history settle, so tests can read state right after them.
 */
#include "apps/Vellora/editor/tests/VelloraEditorTestSupport.h"

#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/testing/QBTestPictures.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "apps/Vellora/session/VelloraState.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBAtomicFile.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <limits>

// Gives the tool the recording tool chrome and calls done at once; the duration is ignored.
void RecordingEditorChrome::presentToolChrome(QBFeatureViewController& tool, double, std::function<void()> done)
{
    tool.setChrome(&toolChrome);
    done();
}

bool RecordingEditorChrome::visible(const std::string& name) const
{
    const auto h = hidden.find(name);
    const auto a = alpha.find(name);
    // A control counts as hidden only if it is recorded hidden or has alpha exactly 0. A control
    // never recorded is visible.
    return !(h != hidden.end() && h->second) && !(a != alpha.end() && a->second == 0);
}

namespace {

// Calls the answer of a recorded alert or sheet with the index of `button`.
template <typename Question>
void answer(const std::vector<Question>& asked, const std::string& button)
{
    // The most recent question is the one answered.
    ASSERT_FALSE(asked.empty());
    // A copy, so the answer callback may add to the recorded list while it runs.
    const auto question = asked.back();
    const auto found = std::find(question.buttons.begin(), question.buttons.end(), button);
    ASSERT_NE(found, question.buttons.end()) << "no button " << button << " on " << question.title;
    // The index passed is the button's position in buttons. A question recorded without an answer
    // is only checked for the button.
    if (question.answer)
        question.answer(int(found - question.buttons.begin()));
}

}  // namespace

void RecordingEditorChrome::answerAlert(const std::string& button)
{
    answer(alerts, button);
}

void RecordingEditorChrome::answerSheet(const std::string& button)
{
    answer(sheets, button);
}

void TintTool::tint(const cv::Scalar& colour)
{
    auto content = contentTextureForQBView();
    // A solid image of the content's own size replaces it. setChanged lets an accept count as a
    // change.
    content->loadMat(cv::Mat(content->height(), content->width(), CV_8UC4, colour));
    setChanged(true);
}

void TintTool::show(const cv::Mat& picture)
{
    contentTextureForQBView()->loadMat(picture);
    setChanged(true);
}

void TestCropTool::forwardTouchUpInside()
{
    // The same transform is applied to the original and the working picture. Mirroring keeps the
    // size; otherwise the left half is kept, so 320 becomes 160.
    auto state = VelloraState::currentState();
    const auto transform = [this](const cv::Mat& picture) {
        cv::Mat result;
        if (mirrorOnly)
            cv::flip(picture, result, 1);
        else
            result = picture(cv::Rect(0, 0, picture.cols / 2, picture.rows)).clone();
        return QBImage::createWithMat(result);
    };
    auto original = transform(state->originalTexture->qbImage()->image);
    auto working = transform(state->workingTexture->qbImage()->image);
    // The delegate is told both results first; then the session's three textures are replaced, the
    // common content built from the working result.
    cropDelegate->croppedOriginalTexture(*original);
    cropDelegate->croppedWorkingTexture(*working);
    state->originalTexture = QBGLTexture::createWithQBImage(*original);
    state->workingTexture = QBCachedTexture::createWithQBImage(*working);
    state->commonContentTexture = QBGLTexture::createWithQBImage(*working);
    state->cropped = true;
    state->viewState.reset();
    setChanged(true);
    dismissWithAcceptedChanges(true);
}

cv::Mat VelloraEditorTest::twoColourPicture(int width, int height)
{
    // Blue everywhere, then columns 0 to width/2 − 1 set red: for 320, columns 0..159.
    cv::Mat picture(height, width, CV_8UC4, kBlue);
    picture(cv::Rect(0, 0, width / 2, height)).setTo(kRed);
    return picture;
}

void VelloraEditorTest::SetUp()
{
    QBGLTest::SetUp();
    device = std::make_unique<QBScopedDevice>(4096);
    session = std::make_shared<VelloraState>();
    // Installed as the global state so VelloraState::currentState() finds this session.
    QBGlobalState::setInstance(session);
    host = std::make_unique<QBOffscreenViewHost>(QBSize {kCanvasWidth, kCanvasHeight});
    // The chrome points at the host, so the host is made first. Usage is made before makeEditor,
    // which passes its pointer on.
    chrome.host = host.get();
    usage = std::make_unique<VelloraUsage>([this](const nlohmann::json& record) { reports.usage.push_back(record); });
    editor = makeEditor();
}

void VelloraEditorTest::TearDown()
{
    // The editor goes first, before the session and host it uses are torn down.
    editor.reset();
    host->setView(nullptr);
    // Whatever the editor posted finds it gone and does nothing.
    QBMainThread::runUntil([] { return false; }, std::chrono::milliseconds(20));
    if (session) {
        session->reset();
        session->commonBackgroundTexture.reset();
    }
    QBGlobalState::setInstance(nullptr);
    session.reset();
    host.reset();
    device.reset();
}

std::unique_ptr<VelloraViewController> VelloraEditorTest::makeEditor()
{
    VelloraToolFactory factory;
    // The Smooth feature opens TintTool and Crop opens TestCropTool. The reporting callbacks
    // collect into reports.
    factory.registerTool(VelloraFeatureSmooth, [](QBViewHost& on) { return std::make_unique<TintTool>(on); });
    factory.registerTool(VelloraFeatureCrop, [](QBViewHost& on) { return std::make_unique<TestCropTool>(on); });
    VelloraEditorReporting reporting;
    reporting.usage = usage.get();
    reporting.appendCrashAssociatedObject = [this](const std::string& line, const std::string&) {
        reports.breadcrumbs.push_back(line);
    };
    reporting.setCrashAssociatedObject = [this](const std::string& value, const std::string& key) {
        reports.values[key] = value;
    };
    reporting.trackScreen = [this](const std::string& name) { reports.screens.push_back(name); };
    auto made = std::make_unique<VelloraViewController>(*host, chrome, std::move(factory), std::move(reporting));
    made->setPixelBudget(budget);
    // Runs the view lifecycle so the editor is on screen before a test uses it.
    made->loadViewIfNeeded();
    made->viewWillAppear(false);
    made->viewDidAppear(false);
    return made;
}

bool VelloraEditorTest::waitFor(const std::function<bool()>& condition)
{
    // Returns false on a 30-second timeout, which callers turn into a failed ASSERT.
    return QBMainThread::runUntil(condition, std::chrono::seconds(30));
}

void VelloraEditorTest::waitForImports()
{
    ASSERT_TRUE(waitFor([this] { return !editor->importInProgress(); }));
}

void VelloraEditorTest::waitForHistory()
{
    ASSERT_TRUE(waitFor([this] {
        auto queue = editor->undoQueue();
        // The history has settled once it has at least one entry and a current one.
        return queue->nextIndex() > 0 && queue->peekCurrent() != nullptr;
    }));
    // The completions (button updates) run on the next turns of the loop.
    QBMainThread::runUntil([] { return false; }, std::chrono::milliseconds(5));
}

void VelloraEditorTest::loadPicture(const cv::Mat& rgba)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    // The caller's matrix is cloned, so the loaded image does not share its pixels.
    auto image = std::make_shared<QBPlatformImage>(rgba.clone(), QBImageAlphaNoneSkipLast);
    editor->loadAndShowImage(image, {}, nullptr, {NaN, NaN});
    waitForImports();
    waitForHistory();
}

std::filesystem::path VelloraEditorTest::writeJPEG(const std::string& name, const cv::Mat& rgb)
{
    const auto path = scratch() / name;
    EXPECT_TRUE(QBAtomicFile::write(path, QBTestPictures::jpeg(rgb)));
    return path;
}

void VelloraEditorTest::editWith(VelloraFeature feature, const std::function<void(QBFeatureViewController&)>& edit,
    bool accept)
{
    editor->transitionToFeature(feature);
    ASSERT_TRUE(waitFor([this] { return editor->presentedTool() != nullptr; }));
    auto* tool = editor->presentedTool();
    edit(*tool);
    // Accepting presses the forward button and cancelling the backward one. Either way the tool
    // must be gone before the history wait.
    if (accept)
        tool->forwardTouchUpInside();
    else
        tool->backwardTouchUpInside();
    ASSERT_TRUE(waitFor([this] { return editor->presentedTool() == nullptr; }));
    waitForHistory();
}

void VelloraEditorTest::crop(bool mirrorOnly)
{
    editWith(VelloraFeatureCrop, [mirrorOnly](QBFeatureViewController& tool) {
        dynamic_cast<TestCropTool&>(tool).mirrorOnly = mirrorOnly;
    });
}

cv::Vec4b VelloraEditorTest::pixel(const std::shared_ptr<QBTexture>& texture, double fx, double fy)
{
    const cv::Mat matrix = texture->matrix();
    // Fractions are truncated to indices: on 320×240, fx 0.25 gives column 80 and fy 0.5 gives row
    // 120.
    return matrix.at<cv::Vec4b>(int(fy * matrix.rows), int(fx * matrix.cols));
}

cv::Vec4b VelloraEditorTest::bytes(const cv::Scalar& colour)
{
    // Each channel is truncated to a byte.
    return cv::Vec4b(uchar(colour[0]), uchar(colour[1]), uchar(colour[2]), uchar(colour[3]));
}

bool VelloraEditorTest::near(cv::Vec4b a, cv::Vec4b b, int tolerance)
{
    // Only the first three channels are compared; alpha is ignored.
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    return true;
}
