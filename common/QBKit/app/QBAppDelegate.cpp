/*
 * Carries the session through leaving and returning to the foreground. Leaving takes the mechanism
 * semaphore, reads every screen's and the session's textures into memory under the application's
 * GL context, keeps the list in cachedTextures_, and hands the single long-lived worker a job that
 * writes them to disk while QBBackgroundTime leaves enough time. Returning takes the mechanism
 * semaphore again and starts a return thread. That thread waits on the task semaphore so that a
 * running store finishes first, restores textures from disk in parallel, then posts the uploads
 * and screen notices to the main thread. Both semaphores start at zero and launch releases each
 * once, so each acts as a single token.
 */
#include "common/QBKit/app/QBAppDelegate.h"

#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/app/QBSafeOperation.h"
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/texture/QBTexture.h"
#include "platform/gl/QBGL.h"

#include <algorithm>

namespace {

// At most one delegate: the constructor installs itself only into an empty slot, and the
// destructor clears the slot only while it still holds this delegate.
std::atomic<QBAppDelegate*> currentDelegate {nullptr};

}  // namespace

QBAppDelegate* QBAppDelegate::appDelegate()
{
    return currentDelegate.load();
}

QBAppDelegate::QBAppDelegate()
{
    QBAppDelegate* expected = nullptr;
    if (!currentDelegate.compare_exchange_strong(expected, this))
        QBRaiseInternalInconsistency("An application delegate already exists");
}

QBAppDelegate::~QBAppDelegate()
{
    // Ending the period first keeps the expiry handler from starting during teardown, unless it
    // has already started.
    backgroundTime_.end();
    {
        std::lock_guard lock(workerMutex_);
        // A job already posted still runs before the worker exits, because the loop returns only
        // when stopping and the slot is empty.
        workerStopping_ = true;
    }
    workerChanged_.notify_all();
    if (backgroundWorker_.joinable())
        backgroundWorker_.join();
    if (returnWorker_.joinable())
        returnWorker_.join();
    QBAppDelegate* expected = this;
    currentDelegate.compare_exchange_strong(expected, nullptr);
}

void QBAppDelegate::addSafeOperation(std::shared_ptr<QBSafeOperation> operation)
{
    std::lock_guard lock(queueMutex_);
    safeOperations_.push_back(std::move(operation));
}

// Only the first entry with this address goes; an unknown pointer is ignored.
void QBAppDelegate::removeSafeOperation(const QBSafeOperation* operation)
{
    std::lock_guard lock(queueMutex_);
    auto found = std::find_if(safeOperations_.begin(), safeOperations_.end(),
        [operation](const auto& queued) { return queued.get() == operation; });
    if (found != safeOperations_.end())
        safeOperations_.erase(found);
}

size_t QBAppDelegate::safeOperationCount() const
{
    std::lock_guard lock(queueMutex_);
    return safeOperations_.size();
}

void QBAppDelegate::markInForegroundHeadless()
{
    inBackground_ = false;
    inForeground_ = true;
    safeOperationAllowed_ = true;
    drainSafeOperations();
}

void QBAppDelegate::holdQueuedSafeOperations()
{
    std::lock_guard lock(queueMutex_);
    for (const auto& operation : safeOperations_)
        operation->setWaitForBackgroundMechanism(true);
}

// One operation is popped at a time under the lock, so operations added while draining are run as
// well. Operations that are not ready or are cancelled are dropped, not queued again. If the
// application leaves meanwhile, the rest stay queued.
void QBAppDelegate::drainSafeOperations()
{
    while (!inBackground_) {
        std::shared_ptr<QBSafeOperation> operation;
        {
            std::lock_guard lock(queueMutex_);
            if (safeOperations_.empty())
                return;
            operation = std::move(safeOperations_.front());
            safeOperations_.pop_front();
        }
        // Outside the lock: the block may make safe operations of its own.
        if (operation->isReady() && !operation->isCancelled())
            operation->start();
    }
}

void QBAppDelegate::applicationDidFinishLaunching(std::unique_ptr<QBAppGLContext> context)
{
    backgroundMechanismSemaphore_.release();
    backgroundTaskSemaphore_.release();
    // hardware_concurrency() may report 0 when unknown; at least one restorer remains.
    restorers_ = std::max(1u, std::thread::hardware_concurrency());
    startBackgroundWorker();
    backgroundMechanismEnabled_ = true;
    inForeground_ = true;
    safeOperationAllowed_ = true;
    glContext_ = std::move(context);
    if (glContext_ && !glContext_->makeCurrent())
        QBLogError("Could not set current EAGL context for ");
}

void QBAppDelegate::registerQBViewController(QBAppScreen* screen)
{
    std::lock_guard lock(screensMutex_);
    activeViewControllers_.insert(screen);
}

void QBAppDelegate::unregisterQBViewController(QBAppScreen* screen)
{
    std::lock_guard lock(screensMutex_);
    activeViewControllers_.erase(screen);
}

// Returns a copy so that callers iterate without holding cachedMutex_.
std::vector<std::shared_ptr<QBTexture>> QBAppDelegate::cachedTextures() const
{
    std::lock_guard lock(cachedMutex_);
    return cachedTextures_;
}

// Screens are copied under the lock and called without it, so a screen may register or unregister
// from its callbacks. Null entries are logged and skipped, and duplicates are dropped by pointer:
// screens {t1,t2} and {t2} with session {t1,t3} give {t1,t2,t3}.
std::vector<std::shared_ptr<QBTexture>> QBAppDelegate::texturesOfScreens()
{
    std::vector<QBAppScreen*> screens;
    {
        std::lock_guard lock(screensMutex_);
        screens.assign(activeViewControllers_.begin(), activeViewControllers_.end());
    }
    std::vector<std::shared_ptr<QBTexture>> textures;
    const auto add = [&](const std::shared_ptr<QBTexture>& texture, const char* error) {
        if (!texture) {
            QBLogError("%s", error);
            return;
        }
        if (std::find(textures.begin(), textures.end(), texture) == textures.end())
            textures.push_back(texture);
    };
    for (QBAppScreen* screen : screens) {
        screen->didEnterBackground();
        for (const auto& texture : screen->cachedTextures())
            add(texture, "Invalid class for cached textures, QBTexture expected");
    }
    for (const auto& texture : commonCachedTextures())
        add(texture, "Invalid class for common cached textures, QBTexture expected");
    return textures;
}

void QBAppDelegate::startBackgroundWorker()
{
    if (!backgroundWorker_.joinable())
        backgroundWorker_ = std::thread([this] { runWorkerLoop(); });
}

void QBAppDelegate::runWorkerLoop()
{
    std::unique_lock lock(workerMutex_);
    while (true) {
        workerChanged_.wait(lock, [this] { return workerJob_ || workerStopping_; });
        if (!workerJob_)
            return;
        // A moved-from std::function is left unspecified, so the slot is cleared explicitly. The
        // slot then frees up for a new job while this one runs, and workerBusy_ covers the running
        // one.
        auto job = std::move(workerJob_);
        workerJob_ = nullptr;
        workerBusy_ = true;
        lock.unlock();
        job();
        lock.lock();
        workerBusy_ = false;
        workerChanged_.notify_all();
    }
}

void QBAppDelegate::applicationDidEnterBackground()
{
    enterBackground(backgroundTimeAllowance);
}

void QBAppDelegate::enterBackground(std::chrono::milliseconds allowance)
{
    if (!backgroundMechanismEnabled_)
        return;
    std::lock_guard lock(lifecycleMutex_);
    if (inBackground_) {
        QBLogWarning("applicationDidEnterBackground while _inBackground=YES");
        return;
    }
    inBackground_ = true;
    inForeground_ = false;
    // The flags flip at once so that the return's loops stop early. The return's final callback
    // then performs the leave.
    if (returnInProgress_) {
        // The return still holds the mechanism on the main loop; leave once it is done.
        leavePendingAfterReturn_ = true;
        return;
    }
    // Held for the read-back and released at the end, while a return holds it until its cover is
    // gone, so the two never overlap.
    backgroundMechanismSemaphore_.acquire();

    // The platform may have left another context current (GTK draws windows
    // with its own): the read-back needs the application's.
    if (glContext_ && !glContext_->makeCurrent())
        QBLogError("Could not set current EAGL context for background read-back");
    auto textures = texturesOfScreens();
    for (const auto& texture : textures)
        texture->storeInMemory();
    {
        std::lock_guard cachedLock(cachedMutex_);
        cachedTextures_ = textures;
    }
    // Waits until every GL command issued for the read-back has completed before the worker is
    // given its job.
    safeOperationAllowed_ = false;
    glFinish();

    // This token is held for the whole background task and released once, by the worker or the
    // expiry. The return thread takes it to wait for the store, and finishReturnOnMainThread gives
    // it back.
    backgroundTaskSemaphore_.acquire();
    // Whoever finishes the task first (the worker or the expiry) signals it;
    // the other must not, or a later return would stop waiting for a worker.
    auto signalled = std::make_shared<std::atomic<bool>>(false);
    backgroundTime_.begin(allowance, [this, signalled] {
        QBLogWarning("Background task expired before completion.");
        signalBackgroundTaskOnce(signalled);
    });
    {
        std::lock_guard workerLock(workerMutex_);
        // The single slot takes the job, and the notify wakes the worker's wait.
        workerJob_ = [this, signalled] { runBackgroundWorker(signalled); };
    }
    workerChanged_.notify_all();
    backgroundMechanismSemaphore_.release();
}

void QBAppDelegate::signalBackgroundTaskOnce(const std::shared_ptr<std::atomic<bool>>& signalled)
{
    // exchange returns the previous value, so only the first caller releases the semaphore.
    if (!signalled->exchange(true))
        backgroundTaskSemaphore_.release();
}

void QBAppDelegate::runBackgroundWorker(std::shared_ptr<std::atomic<bool>> taskSignalled)
{
    if (auto* delegate = backgroundTaskDelegate.load(); inBackground_ && delegate)
        delegate->backgroundTaskDidStart();
    for (const auto& texture : cachedTextures()) {
        // remaining() is zero once the period has expired or ended, so writing stops then. With 30
        // s allowed and a 10 s minimum, textures are written until under 10 s remain, which leaves
        // that time for backgroundTaskWillFinish.
        if (backgroundTime_.remaining() < minimumTimeForDiskCaching) {
            QBLogError("Could not finish caching textures to disk due to lack of backround time");
            break;
        }
        if (!inBackground_)
            break;
        texture->storeInDisk();
    }
    if (auto* delegate = backgroundTaskDelegate.load(); inBackground_ && delegate)
        delegate->backgroundTaskWillFinish();
    backgroundTime_.end();
    signalBackgroundTaskOnce(taskSignalled);
}

void QBAppDelegate::waitForBackgroundWork()
{
    std::unique_lock lock(workerMutex_);
    // Returns at once when no job is posted or running.
    workerChanged_.wait(lock, [this] { return !workerJob_ && !workerBusy_; });
}

void QBAppDelegate::applicationWillEnterForeground()
{
    if (!backgroundMechanismEnabled_)
        return;
    std::lock_guard lock(lifecycleMutex_);
    // Ignored unless in the background with no return already running.
    if (!inBackground_ || returnInProgress_)
        return;
    // Held before inBackground_ clears, so a safe block called during the return queues instead of
    // running.
    holdQueuedSafeOperations();
    inBackground_ = false;
    backgroundMechanismSemaphore_.acquire();
    returnInProgress_ = true;
    showRestoringCover();

    std::vector<QBAppScreen*> screens;
    {
        std::lock_guard screensLock(screensMutex_);
        screens.assign(activeViewControllers_.begin(), activeViewControllers_.end());
    }
    if (glContext_ && !glContext_->makeCurrent())
        QBLogError("Could not set current EAGL context for ");
    const auto textures = cachedTextures();
    // Assigning to a joinable std::thread terminates the process, so the previous return thread is
    // joined first.
    if (returnWorker_.joinable())
        returnWorker_.join();
    returnWorker_ = std::thread([this, screens, textures] {
        errorWhileEnteringForeground_ = false;
        backgroundTaskSemaphore_.acquire();  // a background worker still running finishes first
        // Decompression and file reads, one restorer per core; uploads follow on the main thread.
        std::atomic<size_t> next {0};
        std::vector<std::thread> restorers;
        // min(cores, textures) restorers, e.g. 8 cores and 3 textures give 3 threads, and none for
        // no textures. The atomic counter hands each index to one restorer, and the join keeps the
        // by-reference captures alive.
        for (unsigned i = 0; i < std::min<size_t>(restorers_, textures.size()); ++i)
            restorers.emplace_back([&] {
                for (size_t index = next++; index < textures.size(); index = next++) {
                    if (inBackground_)
                        return;
                    if (!textures[index]->fetchFromDisk()) {
                        QBLogError("Could not fetch texture from disk when entering foreground.");
                        errorWhileEnteringForeground_ = true;
                    }
                }
            });
        for (auto& restorer : restorers)
            restorer.join();
        // Uploads need the GL context, so they run on the main thread with copies of both lists.
        QBMainThread::post([this, screens, textures] { finishReturnOnMainThread(screens, textures); });
    });
}

void QBAppDelegate::finishReturnOnMainThread(std::vector<QBAppScreen*> screens,
    std::vector<std::shared_ptr<QBTexture>> textures)
{
    if (glContext_ && !glContext_->makeCurrent())
        QBLogError("Could not set current EAGL context for async enter foreground");
    for (const auto& texture : textures) {
        if (inBackground_)
            break;
        if (!texture->fetchFromMemory()) {
            QBLogError("Could not fetch texture from memory when entering foreground.");
            errorWhileEnteringForeground_ = true;
        }
    }
    {
        std::lock_guard cachedLock(cachedMutex_);
        // The list is kept when a leave arrived meanwhile, because that leave will read back
        // again.
        if (!inBackground_)
            cachedTextures_.clear();
    }
    // Gives back the task token the return thread took, so the next leave can acquire it.
    backgroundTaskSemaphore_.release();
    const bool error = errorWhileEnteringForeground_;
    for (QBAppScreen* screen : screens) {
        if (inBackground_)
            break;
        screen->willEnterForeground(error);
    }
    hideRestoringCover([this, screens, error] {
        if (!inBackground_) {
            for (QBAppScreen* screen : screens)
                screen->didEnterForeground(error);
            inForeground_ = true;
            safeOperationAllowed_ = true;
        }
        // The mechanism is released and the return marked done before any pending leave.
        // enterBackground returns early while inBackground_ is set, so the flag is cleared to let
        // the leave run in full.
        backgroundMechanismSemaphore_.release();
        returnInProgress_ = false;
        if (leavePendingAfterReturn_) {
            // The application left again while coming back: leave properly now.
            leavePendingAfterReturn_ = false;
            inBackground_ = false;
            enterBackground(backgroundTimeAllowance);
            return;
        }
        drainSafeOperations();
    });
}

bool QBAppDelegate::waitUntilInForeground(std::chrono::milliseconds limit)
{
    // Returns whatever QBMainThread::runUntil reports for the condition within the limit.
    return QBMainThread::runUntil([this] { return inForeground_ && !returnInProgress_; }, limit);
}

void QBAppDelegate::applicationDidReceiveMemoryWarning()
{
    memoryWarningReceived_ = true;
    QBLogError("Memory warning received");
}

void QBAppDelegate::applicationWillTerminate()
{
    // Finishing a return first keeps the termination leave from being deferred through
    // leavePendingAfterReturn_.
    if (returnInProgress_)
        waitUntilInForeground();
    // Uses the longer termination allowance. When already in the background, only the running
    // store is waited for.
    if (backgroundMechanismEnabled_ && !inBackground_)
        enterBackground(terminationTimeAllowance);
    waitForBackgroundWork();
    {
        std::lock_guard lock(screensMutex_);
        activeViewControllers_.clear();
    }
    std::lock_guard cachedLock(cachedMutex_);
    cachedTextures_.clear();
}
