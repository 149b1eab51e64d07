#include "apps/Vellora/editor/VelloraSessionStore.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBFileManager.h"
#include "apps/Vellora/session/VelloraState.h"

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
    const auto path = QBFileManager::pathForDirectory(kActiveSessionDirectory, QBBaseDirectoryState);
    return path ? *path : std::filesystem::path();
}

std::filesystem::path VelloraSessionStore::previousActiveSessionPath()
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

namespace {

bool isSessionDirectory(const std::filesystem::path& directory)
{
    std::error_code error;
    return !directory.empty() && std::filesystem::is_directory(std::filesystem::symlink_status(directory, error));
}

// When the session's index was written (the state's property list goes last).
std::filesystem::file_time_type storedAt(const std::filesystem::path& directory)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(
        VelloraSessionStore::statePathForSessionPath(directory).string() + ".plist", error);
    return error ? std::filesystem::file_time_type::min() : time;
}

// A session in the previous place comes to `current`; answers where the
// session to recover is now (the previous place when it could not be moved),
// or nothing when it was not taken.
std::optional<std::filesystem::path> takeOverPreviousSession(const std::filesystem::path& current)
{
    const auto previous = VelloraSessionStore::previousActiveSessionPath();
    if (!isSessionDirectory(previous))
        return std::nullopt;
    if (current.empty())
        return previous;  // no state directory to move it to
    std::error_code ignored;
    if (isSessionDirectory(current)) {
        // Stored in both places (an earlier version ran in between): the one
        // stored last holds the user's latest work.
        if (storedAt(current) >= storedAt(previous)) {
            std::filesystem::remove_all(previous, ignored);
            return std::nullopt;
        }
        std::filesystem::remove_all(current, ignored);
    }
    QBLogInfo("Moving the stored session from %s to %s", previous.c_str(), current.c_str());
    if (QBFileManager::moveItem(previous, current))
        return current;
    QBLogWarning("Could not move the stored session; recovering it where it is");
    return previous;
}

}  // namespace

std::optional<std::filesystem::path> VelloraSessionStore::storedSession()
{
    const auto directory = activeSessionPath();
    if (auto taken = takeOverPreviousSession(directory))
        return taken;
    if (!isSessionDirectory(directory))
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
    for (const auto& directory : {activeSessionPath(), previousActiveSessionPath()})
        if (!directory.empty())
            std::filesystem::remove_all(directory, ignored);
}
