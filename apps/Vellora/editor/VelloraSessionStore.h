#pragma once
// The active session on disk. When the application goes to the background,
// the session state and both histories are stored under "ActiveSession" in
// the state directory (unsaved work: neither a document nor a cache that may
// be cleared), so that a process ended there loses no work; the next start
// recovers them. The stored copy goes as soon as it has been read, and when
// the application is back in the foreground (the session in memory is then
// the valid one).
//
// Earlier versions kept it in the temporary directory. A session found there
// is taken over once: moved to the state directory and recovered from there
// (or, when it cannot be moved, recovered where it is), then it goes like any
// other.
//
// While registered it is the application's background-task delegate: the
// store runs on the background worker, with the main thread idle. Restoring
// runs on the main thread with the GL context current.
#include "common/QBKit/app/QBAppScreen.h"
#include "apps/Vellora/editor/VelloraHistories.h"

#include <filesystem>
#include <optional>

// What a recovery came to.
enum class VelloraRestoreOutcome {
    Restored,       // the photograph is back (its histories maybe restarted)
    NothingStored,  // no index: a store cut short, or an empty folder
    Damaged,        // an index over files that do not load: kept aside
};

class VelloraSessionStore : public QBBackgroundTaskDelegate {
public:
    static constexpr const char* kActiveSessionDirectory = "ActiveSession";

    // The session state is the application's (VelloraState::currentState());
    // `histories` are the editor's and outlive the store.
    explicit VelloraSessionStore(VelloraHistories& histories) : histories_(histories) {}
    // Stops being the background-task delegate; a store running right now
    // finishes first.
    ~VelloraSessionStore() override;
    VelloraSessionStore(const VelloraSessionStore&) = delete;
    VelloraSessionStore& operator=(const VelloraSessionStore&) = delete;

    // The layout of a stored session.
    static std::filesystem::path activeSessionPath();
    // Where earlier versions stored it.
    static std::filesystem::path previousActiveSessionPath();
    static std::filesystem::path statePathForSessionPath(const std::filesystem::path& directory);
    static std::filesystem::path undoQueuePathForSessionPath(const std::filesystem::path& directory);
    static std::filesystem::path undoQueueOriginalPathForSessionPath(const std::filesystem::path& directory);
    // The crop marks of the working history.
    static std::filesystem::path historyMarksPathForSessionPath(const std::filesystem::path& directory);
    static VelloraHistoryFiles historyFilesForSessionPath(const std::filesystem::path& directory);

    // Becomes the application delegate's background-task delegate.
    void registerForBackgroundTasks();
    // QBBackgroundTaskDelegate, on the background worker: stores the session
    // when a photograph is loaded (the histories only while the application
    // is still in the background).
    void backgroundTaskWillFinish() override;

    // The stored session's directory; none when nothing is stored. A
    // session whose restore never came back comes first. Takes over a
    // session stored in the previous place first (when sessions are stored
    // in both, the one stored last is kept).
    static std::optional<std::filesystem::path> storedSession();
    // Loads the session state stored in `directory` and the histories beside
    // it; histories that cannot be read start again from the pictures. Then
    // the stored session goes: it is read at most once, whatever happened.
    // A session whose index is there but which does not load (damaged or
    // foreign files, or anything that raised while loading) is not deleted
    // but moved aside, beside it, as "ActiveSession.damaged-<UTC time>" for
    // the user; the newest kDamagedSessionsKept of those are kept.
    // While it loads, the session is renamed "ActiveSession.restoring": when
    // the process dies in the load (a fault no check caught), the next start
    // finds it under that name (storedSession() answers it first) and sets
    // it aside unread instead of dying the same way again.
    VelloraRestoreOutcome restore(const std::filesystem::path& directory);
    static constexpr const char* kDamagedSessionPrefix = "ActiveSession.damaged-";
    static constexpr const char* kRestoringDirectory = "ActiveSession.restoring";
    static constexpr size_t kDamagedSessionsKept = 3;
    // Removes the stored session, in either place.
    static void discard();

private:
    VelloraHistories& histories_;
};
