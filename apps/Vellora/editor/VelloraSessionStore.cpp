#include "Vellora/editor/VelloraSessionStore.h"

#include "QBKit/app/QBAppDelegate.h"
#include "QBKit/base/QBLogger.h"
#include "QBKit/device/QBFileManager.h"
#include "Vellora/session/VelloraState.h"

namespace {

bool inBackground()
{
    const auto* delegate = QBAppDelegate::appDelegate();
    return delegate && delegate->inBackground();
}

}  // namespace

VelloraSessionStore::~VelloraSessionStore()
{
    if (auto* delegate = QBAppDelegate::appDelegate(); delegate && delegate->backgroundTaskDelegate == this) {
        delegate->backgroundTaskDelegate = nullptr;
        // A store may be running right now (the window was hidden on its way
        // out): it finishes before the store goes.
        delegate->waitForBackgroundWork();
    }
}

// ---- Paths ----

std::filesystem::path VelloraSessionStore::activeSessionPath()
{
    const auto path = QBFileManager::pathForDirectory(kActiveSessionDirectory, QBBaseDirectoryTemporary);
    return path ? *path : std::filesystem::path();
}

std::filesystem::path VelloraSessionStore::statePathForSessionPath(const std::filesystem::path& directory)
{
    return directory / "state";
}

std::filesystem::path VelloraSessionStore::undoQueuePathForSessionPath(const std::filesystem::path& directory)
{
    return directory / "undoQueue";
}

std::filesystem::path VelloraSessionStore::undoQueueOriginalPathForSessionPath(const std::filesystem::path& directory)
{
    return directory / "undoQueueOriginal";
}

std::filesystem::path VelloraSessionStore::historyMarksPathForSessionPath(const std::filesystem::path& directory)
{
    return directory / "undoQueueCrops.plist";
}

VelloraHistoryFiles VelloraSessionStore::historyFilesForSessionPath(const std::filesystem::path& directory)
{
    return {undoQueuePathForSessionPath(directory), undoQueueOriginalPathForSessionPath(directory),
        historyMarksPathForSessionPath(directory)};
}

// ---- Storing ----

void VelloraSessionStore::registerForBackgroundTasks()
{
    if (auto* delegate = QBAppDelegate::appDelegate())
        delegate->backgroundTaskDelegate = this;
}

void VelloraSessionStore::backgroundTaskWillFinish()
{
    // On the background worker, while the main thread is idle in the background.
    auto session = VelloraState::currentState();
    if (!session->loaded)
        return;
    const auto directory = activeSessionPath();
    if (directory.empty() || !QBFileManager::createDirectoryIfDoesNotExist(directory)
        || !session->storeInPath(statePathForSessionPath(directory))) {
        QBLogError("Could not store the active session");
        return;
    }
    histories_.storeInFiles(historyFilesForSessionPath(directory), inBackground);
}

// ---- Recovering ----

std::optional<std::filesystem::path> VelloraSessionStore::storedSession()
{
    const auto directory = activeSessionPath();
    std::error_code error;
    if (directory.empty() || !std::filesystem::is_directory(directory, error))
        return std::nullopt;
    return directory;
}

void VelloraSessionStore::restore(const std::filesystem::path& directory)
{
    auto session = VelloraState::currentState();
    histories_.reset();
    if (session->loadFromPath(statePathForSessionPath(directory))
        && !histories_.restoreFrom(historyFilesForSessionPath(directory))) {
        QBLogWarning("Could not load undo queues for active session, resetting them.");
        histories_.restartFrom(session->originalTexture, session->workingTexture, session->changed);
    }
    discard();
}

void VelloraSessionStore::discard()
{
    std::error_code ignored;
    std::filesystem::remove_all(activeSessionPath(), ignored);
}
