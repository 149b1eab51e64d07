#pragma once
// The kit's application delegate: owner of the one GL context, the
// process-wide life-cycle flags, the safe-operation queue, and the background
// mechanism that carries the session through the application leaving and
// returning to the foreground. At most one exists; appDelegate() finds it
// (null when there is none, in which case every flag reads false).
//
// Leaving reads every screen's textures back into memory on the main thread,
// then a worker compresses or writes them to disk while background time
// remains and the main editor stores the session. Returning decompresses them
// on workers (one per core), uploads them on the main thread while a cover
// hides the window, tells the screens, and runs the deferred safe operations.
// GL work happens on the main thread only.
//
// "Background" on Linux: the window hidden or minimised, and quitting, which
// runs the same store sequence so that closing the window never loses work.
#include "common/QBKit/app/QBAppScreen.h"
#include "common/QBKit/app/QBBackgroundTime.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include "common/QBKit/base/QBSemaphore.h"
#include <set>
#include <thread>
#include <vector>

class QBSafeOperation;
class QBTexture;

// The one GL context, as the delegate needs it: made current on the main thread.
class QBAppGLContext {
public:
    virtual ~QBAppGLContext() = default;
    virtual bool makeCurrent() = 0;
};

class QBAppDelegate {
public:
    static QBAppDelegate* appDelegate();

    QBAppDelegate();
    QBAppDelegate(const QBAppDelegate&) = delete;
    QBAppDelegate& operator=(const QBAppDelegate&) = delete;
    virtual ~QBAppDelegate();

    bool inForeground() const { return inForeground_; }
    bool inBackground() const { return inBackground_; }
    bool safeOperationAllowed() const { return safeOperationAllowed_; }
    bool memoryWarningReceived() const { return memoryWarningReceived_; }
    bool outOfMemoryErrorInProcess() const { return outOfMemoryErrorInProcess_; }
    bool errorWhileEnteringForeground() const { return errorWhileEnteringForeground_; }
    bool backgroundMechanismEnabled() const { return backgroundMechanismEnabled_; }
    void setOutOfMemoryErrorInProcess(bool value) { outOfMemoryErrorInProcess_ = value; }

    void addSafeOperation(std::shared_ptr<QBSafeOperation> operation);
    void removeSafeOperation(const QBSafeOperation* operation);
    size_t safeOperationCount() const;

    // A process without a window (tests, benchmarks, batch work) is in the
    // foreground from the start, so GPU work and deferred operations run.
    void markInForegroundHeadless();

    // Life cycle, called by the platform layer (or by headless code).
    void applicationDidFinishLaunching(std::unique_ptr<QBAppGLContext> context);
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidReceiveMemoryWarning();
    // Stores like leaving (with generous time) and waits for it.
    void applicationWillTerminate();

    void registerQBViewController(QBAppScreen* screen);
    void unregisterQBViewController(QBAppScreen* screen);
    // The main editor; not owned. Read by the background worker: a delegate
    // that goes away clears it and then waits for background work, so no
    // store runs on it afterwards.
    std::atomic<QBBackgroundTaskDelegate*> backgroundTaskDelegate {nullptr};

    QBAppGLContext* glContext() const { return glContext_.get(); }
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() const;
    // The session's textures (the application answers them).
    virtual std::vector<std::shared_ptr<QBTexture>> commonCachedTextures() { return {}; }

    // How long a background period may last; quitting gets more.
    std::chrono::milliseconds backgroundTimeAllowance = std::chrono::seconds(30);
    std::chrono::milliseconds terminationTimeAllowance = std::chrono::seconds(120);
    // Below this much time left, no more textures go to disk.
    std::chrono::milliseconds minimumTimeForDiskCaching = std::chrono::seconds(10);

    // Headless: runs the main loop until the return to the foreground has finished.
    bool waitUntilInForeground(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Waits until no background worker runs (tests, termination).
    void waitForBackgroundWork();

protected:
    void setInForeground(bool value) { inForeground_ = value; }
    void setInBackground(bool value) { inBackground_ = value; }
    void setSafeOperationAllowed(bool value) { safeOperationAllowed_ = value; }
    void setMemoryWarningReceived() { memoryWarningReceived_ = true; }
    void setErrorWhileEnteringForeground(bool value) { errorWhileEnteringForeground_ = value; }

    // At the very start of a return: hold every queued operation so that a
    // safeBlock called while textures come back does not run it early.
    void holdQueuedSafeOperations();
    // At the very end of a return (main thread): run the queue oldest first,
    // stopping if the application goes back to the background meanwhile.
    void drainSafeOperations();

    // The cover over the window while textures come back (platform layer).
    virtual void showRestoringCover() {}
    // Must call `done` (on the main thread) once the cover is gone.
    virtual void hideRestoringCover(std::function<void()> done) { done(); }

private:
    void enterBackground(std::chrono::milliseconds allowance);
    void startBackgroundWorker();
    void runWorkerLoop();
    void runBackgroundWorker(std::shared_ptr<std::atomic<bool>> taskSignalled);
    void finishReturnOnMainThread(std::vector<QBAppScreen*> screens, std::vector<std::shared_ptr<QBTexture>> textures);
    void signalBackgroundTaskOnce(const std::shared_ptr<std::atomic<bool>>& signalled);
    std::vector<std::shared_ptr<QBTexture>> texturesOfScreens();

    std::atomic<bool> inForeground_ {false};
    std::atomic<bool> inBackground_ {false};
    std::atomic<bool> safeOperationAllowed_ {false};
    std::atomic<bool> memoryWarningReceived_ {false};
    std::atomic<bool> outOfMemoryErrorInProcess_ {false};
    std::atomic<bool> errorWhileEnteringForeground_ {false};
    bool backgroundMechanismEnabled_ = false;

    std::unique_ptr<QBAppGLContext> glContext_;
    std::recursive_mutex lifecycleMutex_;
    QBSemaphore backgroundMechanismSemaphore_ {0};
    QBSemaphore backgroundTaskSemaphore_ {0};
    unsigned restorers_ = 1;
    QBBackgroundTime backgroundTime_;
    // One background worker for the life of the delegate: leaving the
    // foreground hands it a job instead of starting a thread, so the main
    // thread is not preempted for thread creation while it should be done.
    std::thread backgroundWorker_;
    std::mutex workerMutex_;
    std::condition_variable workerChanged_;
    std::function<void()> workerJob_;
    bool workerBusy_ = false;
    bool workerStopping_ = false;
    std::thread returnWorker_;
    std::atomic<bool> returnInProgress_ {false};
    bool leavePendingAfterReturn_ = false;

    mutable std::mutex screensMutex_;
    std::set<QBAppScreen*> activeViewControllers_;
    mutable std::mutex cachedMutex_;
    std::vector<std::shared_ptr<QBTexture>> cachedTextures_;

    mutable std::mutex queueMutex_;
    std::deque<std::shared_ptr<QBSafeOperation>> safeOperations_;
};
