#include "apps/Vellora/editor/VelloraSessionStore.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBFileManager.h"
#include "apps/Vellora/session/VelloraState.h"

#include <algorithm>
#include <ctime>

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

// Where a session being restored is kept, beside where it was found.
std::filesystem::path restoringPathBeside(const std::filesystem::path& directory)
{
    return directory.parent_path() / VelloraSessionStore::kRestoringDirectory;
}

}  // namespace

std::optional<std::filesystem::path> VelloraSessionStore::storedSession()
{
    for (const auto& place : {activeSessionPath(), previousActiveSessionPath()})
        if (!place.empty() && isSessionDirectory(restoringPathBeside(place)))
            return restoringPathBeside(place);
    const auto directory = activeSessionPath();
    if (auto taken = takeOverPreviousSession(directory))
        return taken;
    if (!isSessionDirectory(directory))
        return std::nullopt;
    return directory;
}

namespace {

std::string utcTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Keeps the newest few sessions set aside in `folder` (their names sort by
// time): a session damaged again and again must not fill the disk.
void pruneDamagedSessions(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> kept;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind(VelloraSessionStore::kDamagedSessionPrefix, 0) == 0)
            kept.push_back(entry.path());
    std::sort(kept.begin(), kept.end());
    for (size_t i = 0; i + VelloraSessionStore::kDamagedSessionsKept < kept.size(); ++i)
        std::filesystem::remove_all(kept[i], error);
}

// Moves a session that failed to load aside, beside where it was.
void setAside(const std::filesystem::path& directory)
{
    const auto folder = directory.parent_path();
    const std::string stem = VelloraSessionStore::kDamagedSessionPrefix + utcTimestamp();
    std::filesystem::path aside = folder / stem;
    std::error_code error;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, error)); ++n)
        aside = folder / (stem + "-" + std::to_string(n));
    if (!QBFileManager::moveItem(directory, aside)) {
        QBLogError("Could not keep the damaged session aside at %s", aside.c_str());
        return;
    }
    QBLogWarning("The stored session could not be loaded; it was kept at %s", aside.c_str());
    pruneDamagedSessions(folder);
}

}  // namespace

VelloraRestoreOutcome VelloraSessionStore::restore(const std::filesystem::path& found)
{
    auto session = VelloraState::currentState();
    histories_.reset();
    std::error_code error;
    if (found.filename() == kRestoringDirectory) {
        QBLogError("The last start ended while restoring the stored session at %s", found.c_str());
        setAside(found);
        discard();
        return VelloraRestoreOutcome::Damaged;
    }
    // Renamed while it loads (see the header); read where it is when that fails.
    std::filesystem::path directory = restoringPathBeside(found);
    std::filesystem::remove_all(directory, error);
    std::filesystem::rename(found, directory, error);
    if (error)
        directory = found;
    const bool indexed = std::filesystem::exists(
        VelloraState::plistNameForPath(statePathForSessionPath(directory)), error);
    bool loaded = false;
    try {
        loaded = session->loadFromPath(statePathForSessionPath(directory));
        if (loaded && !histories_.restoreFrom(historyFilesForSessionPath(directory))) {
            QBLogWarning("Could not load undo queues for active session, resetting them.");
            histories_.restartFrom(session->originalTexture, session->workingTexture, session->changed);
        }
    } catch (const std::exception& exception) {
        // The readers check what they read; this is the last line that keeps
        // a stored file from ending every start the same way.
        QBLogError("Could not restore the active session: %s", exception.what());
        histories_.reset();
        session->reset();
        loaded = false;
    }
    const bool damaged = !loaded && indexed;
    if (damaged)
        setAside(directory);
    std::filesystem::remove_all(directory, error);
    discard();
    if (loaded)
        return VelloraRestoreOutcome::Restored;
    return damaged ? VelloraRestoreOutcome::Damaged : VelloraRestoreOutcome::NothingStored;
}

void VelloraSessionStore::discard()
{
    std::error_code ignored;
    for (const auto& directory : {activeSessionPath(), previousActiveSessionPath()})
        if (!directory.empty()) {
            std::filesystem::remove_all(directory, ignored);
            std::filesystem::remove_all(restoringPathBeside(directory), ignored);
        }
}
