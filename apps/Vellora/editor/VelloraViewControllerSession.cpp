// The editor's session half: the histories, closing and reloading, the active
// session stored in the background and recovered at start, out of memory.
#include "Vellora/editor/VelloraViewController.h"

#include "QBKit/app/QBAppDelegate.h"
#include "QBKit/app/QBMainThread.h"
#include "QBKit/base/QBLogger.h"
#include "QBKit/device/QBFileManager.h"
#include "QBKit/texture/QBTexture.h"
#include "Vellora/editor/VelloraHistoryMarks.h"
#include "Vellora/session/VelloraConfiguration.h"
#include "Vellora/session/VelloraState.h"
#include "Vellora/usage/VelloraUsage.h"

namespace {

bool inBackground()
{
    const auto* delegate = QBAppDelegate::appDelegate();
    return delegate && delegate->inBackground();
}

void removeActiveSession()
{
    std::error_code ignored;
    std::filesystem::remove_all(VelloraViewController::activeSessionPath(), ignored);
}

}  // namespace

// ---- Paths ----

std::filesystem::path VelloraViewController::activeSessionPath()
{
    const auto path = QBFileManager::pathForDirectory(kActiveSessionDirectory, QBBaseDirectoryTemporary);
    return path ? *path : std::filesystem::path();
}

std::filesystem::path VelloraViewController::statePathForSessionPath(const std::filesystem::path& directory)
{
    return directory / "state";
}

std::filesystem::path VelloraViewController::undoQueuePathForSessionPath(const std::filesystem::path& directory)
{
    return directory / "undoQueue";
}

std::filesystem::path VelloraViewController::undoQueueOriginalPathForSessionPath(const std::filesystem::path& directory)
{
    return directory / "undoQueueOriginal";
}

std::filesystem::path VelloraViewController::historyMarksPathForSessionPath(const std::filesystem::path& directory)
{
    return directory / "undoQueueCrops.plist";
}

// ---- Histories ----

QBUndoQueue::MainThreadDispatcher VelloraViewController::historyDispatcher()
{
    // Push completions come back on the main thread, in push order.
    return [](std::function<void()> work) { QBMainThread::post(std::move(work)); };
}

std::shared_ptr<QBUndoQueue> VelloraViewController::undoQueue()
{
    if (!undoQueue_)
        undoQueue_ = QBUndoQueue::create(kUndoQueueName, VelloraConfiguration::currentConfiguration().undoQueueSize(),
            QBUndoQueueTypeGLTexture, historyDispatcher());
    return undoQueue_;
}

std::shared_ptr<QBUndoQueue> VelloraViewController::undoQueueOriginal()
{
    if (!undoQueueOriginal_)
        undoQueueOriginal_ = QBUndoQueue::create(kUndoQueueOriginalName,
            VelloraConfiguration::currentConfiguration().undoQueueSize(), QBUndoQueueTypeGLTexture, historyDispatcher());
    return undoQueueOriginal_;
}

bool VelloraViewController::historyEntryIsCrop(unsigned long index) const
{
    return marks_->isCrop(index);
}

void VelloraViewController::resetUndoRedo()
{
    ++historyGeneration_;
    undoQueue_.reset();
    undoQueueOriginal_.reset();
    marks_->clear();
    baseEntryPending_ = false;
    afterBaseEntry_.clear();
    undoQueueDisabledDueToErrors_ = false;
    changeNotInUndo_ = false;
    updateUndoButtons();
}

QBUndoQueue::Completion VelloraViewController::undoQueuePushCompletion()
{
    const unsigned generation = historyGeneration_;
    return [this, alive = std::weak_ptr<bool>(alive_), generation](bool success) {
        const auto live = alive.lock();
        if (!live || !*live || generation != historyGeneration_)
            return;
        if (!success) {
            QBLogError("Failed to store texture in undo queue, disabling undo functionality");
            undoQueueDisabledDueToErrors_ = true;
        }
        later([this] { updateUndoButtons(); });
    };
}

// ---- Closing and reloading ----

void VelloraViewController::closeImage()
{
    breadcrumb("Closing image");
    usage().reportImageClosed();
    state()->reset();
    // The canvas lets go of the closed picture's texture (it is set up again
    // with the next one).
    qbView()->teardown();
    resetUndoRedo();
    editorChrome().fadeControl(VelloraEditorControl::kCompareButton, 0, VelloraEditorChrome::kButtonFadeDuration);
    tearDownDemoPhotoHelpViews();
}

void VelloraViewController::reloadOriginalImage()
{
    breadcrumb("Reloading original image");
    editorChrome().fadeControl(VelloraEditorControl::kCanvas, 0, VelloraEditorChrome::kScreenFadeDuration);
    tearDownDemoPhotoHelpViews();
    editorChrome().startActivity("Reloading...", [this] {
        runSafely([this] {
            auto session = state();
            session->resetStateToOriginalImage();
            resetUndoRedo();
            if (session->originalTexture) {
                auto original = session->originalTexture;
                pushBaseEntry([this, original](QBUndoQueue::Completion done) {
                    undoQueueOriginal()->pushTexture(*original, std::move(done));
                });
            }
            session->updateSmoothTexturesFromTexture(session->workingTexture);
            editorChrome().stopActivity([this] {
                editorChrome().fadeControl(VelloraEditorControl::kCompareButton, 0,
                    VelloraEditorChrome::kButtonFadeDuration);
                setupQBView();
                editorChrome().fadeControl(VelloraEditorControl::kCanvas, 1, VelloraEditorChrome::kScreenFadeDuration);
                updateUndoButtons();
            });
        });
    });
}

void VelloraViewController::confirmReloadOriginal(const std::string& anchor)
{
    editorChrome().presentActionSheet({"No undo history. Reload original image? This cannot be undone.",
        {"Reload Original", "Cancel"}, true, anchor, [this](int answer) {
            if (answer == 0)
                reloadOriginalImage();
        }});
}

void VelloraViewController::confirmCloseImage(const std::string& anchor)
{
    const auto close = [this] {
        editorChrome().closeSideDrawer(true);
        setScreenState(VelloraScreenStateWelcome);
    };
    if (!state()->changed) {
        close();
        return;
    }
    editorChrome().presentActionSheet(
        {"This cannot be undone.", {"Close Image", "Cancel"}, true, anchor, [close](int answer) {
            if (answer == 0)
                close();
        }});
}

void VelloraViewController::confirmShowCamera(const std::string& anchor)
{
    // Without a camera nothing is closed: the alert says why.
    if (!camera_ || !camera_->isCameraAvailable()) {
        showCameraController();
        return;
    }
    const auto show = [this] {
        if (state()->loaded)
            closeImage();
        setScreenState(VelloraScreenStateWelcome);
        showCameraController();
    };
    if (!state()->changed) {
        show();
        return;
    }
    editorChrome().presentActionSheet({"To show the camera, the current image needs to be closed. This cannot be undone.",
        {"Show Camera", "Cancel"}, false, anchor, [show](int answer) {
            if (answer == 0)
                show();
        }});
}

// ---- Background ----

void VelloraViewController::didEnterBackground()
{
    cameraCancelled();
    QBBaseViewController::didEnterBackground();
}

void VelloraViewController::backgroundTaskWillFinish()
{
    // On the background worker, while the main thread is idle in the background.
    auto session = state();
    if (!session->loaded)
        return;
    const auto directory = activeSessionPath();
    if (directory.empty() || !QBFileManager::createDirectoryIfDoesNotExist(directory)
        || !session->storeInPath(statePathForSessionPath(directory))) {
        QBLogError("Could not store the active session");
        return;
    }
    // A missing or unreadable history is handled at recovery.
    if (inBackground() && undoQueue_) {
        undoQueue_->storeInPath(undoQueuePathForSessionPath(directory));
        marks_->storeInPath(historyMarksPathForSessionPath(directory));
    }
    if (inBackground() && undoQueueOriginal_)
        undoQueueOriginal_->storeInPath(undoQueueOriginalPathForSessionPath(directory));
}

void VelloraViewController::willEnterForeground(bool error)
{
    QBBaseViewController::willEnterForeground(error);
    if (!error && isViewLoaded())
        prepareBackgroundTexture();
}

void VelloraViewController::didEnterForeground(bool error)
{
    setShowOriginal(false);
    if (isOnScreen() && error) {
        closeImage();
        setScreenState(VelloraScreenStateWelcome);
    }
    // The session in memory is the valid one.
    removeActiveSession();
}

std::vector<std::shared_ptr<QBTexture>> VelloraViewController::cachedTextures()
{
    auto textures = QBBaseViewController::cachedTextures();
    auto session = state();
    for (const auto& texture : {session->fineSmoothWorkingTexture, session->coarseSmoothWorkingTexture})
        if (texture)
            textures.push_back(texture);
    return textures;
}

// ---- Recovery ----

bool VelloraViewController::recoverActiveSessionWithCompletion(std::function<void(bool loaded)> completion)
{
    const auto directory = activeSessionPath();
    std::error_code error;
    if (directory.empty() || !std::filesystem::is_directory(directory, error)) {
        if (completion)
            completion(false);
        return false;
    }
    breadcrumb("Recovering active session");
    editorChrome().startActivity("Restoring...", [this, directory, completion = std::move(completion)] {
        runSafely([this, directory, completion] {
            auto session = state();
            resetUndoRedo();
            if (session->loadFromPath(statePathForSessionPath(directory)) && !restoreHistoriesFromSession(directory)) {
                QBLogWarning("Could not load undo queues for active session, resetting them.");
                restartHistoriesFromState();
            }
            // Read at most once, whatever happened.
            removeActiveSession();
            editorChrome().stopActivity([this, completion] {
                if (completion)
                    completion(state()->loaded);
            });
        });
    });
    return true;
}

bool VelloraViewController::restoreHistoriesFromSession(const std::filesystem::path& directory)
{
    auto marks = VelloraHistoryMarks::loadFromPath(historyMarksPathForSessionPath(directory));
    if (!marks)
        return false;
    auto working = QBUndoQueue::undoQueueNamed(undoQueuePathForSessionPath(directory), historyDispatcher());
    if (!working || working->name() != kUndoQueueName || working->nextIndex() != marks->position())
        return false;
    auto original = QBUndoQueue::undoQueueNamed(undoQueueOriginalPathForSessionPath(directory), historyDispatcher());
    if (!original || original->name() != kUndoQueueOriginalName)
        return false;
    undoQueue_ = std::move(working);
    undoQueueOriginal_ = std::move(original);
    *marks_ = std::move(*marks);
    return true;
}

void VelloraViewController::restartHistoriesFromState()
{
    auto session = state();
    resetUndoRedo();
    if (!session->originalTexture || !session->workingTexture)
        return;
    undoQueueOriginal()->pushTexture(*session->originalTexture, undoQueuePushCompletion());
    undoQueue()->pushTexture(*session->workingTexture, undoQueuePushCompletion());
    marks_->push(false);
    // The histories cannot go back to the imported photograph: undo offers
    // to reload it instead when the picture had been changed.
    changeNotInUndo_ = session->changed;
}

// ---- Out of memory ----

void VelloraViewController::outOfMemory(const QBNotification&)
{
    dismissChildViewControllersWithCompletion([this] { setScreenState(VelloraScreenStateOutOfMemory); });
    if (auto* delegate = QBAppDelegate::appDelegate())
        delegate->setOutOfMemoryErrorInProcess(false);
}

void VelloraViewController::dismissChildViewControllersWithCompletion(std::function<void()> completion)
{
    runSafely([this, completion = std::move(completion)] {
        if (tool_)
            dismissQBFeatureViewController(*tool_, false, completion);
        else if (completion)
            completion();
    });
}
