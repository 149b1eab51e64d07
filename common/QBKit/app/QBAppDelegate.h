#pragma once
// The kit's application delegate: owner of the process-wide life-cycle flags
// and of the safe-operation queue. At most one exists; appDelegate() finds it
// (null when there is none, in which case every flag reads false).
//
// The flags are written only by the delegate's life-cycle sequence (and the
// two out-of-memory writers); readers do not lock.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class QBSafeOperation;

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

    void setOutOfMemoryErrorInProcess(bool value) { outOfMemoryErrorInProcess_ = value; }

    void addSafeOperation(std::shared_ptr<QBSafeOperation> operation);
    void removeSafeOperation(const QBSafeOperation* operation);
    size_t safeOperationCount() const;

    // A process without a window (tests, benchmarks, batch work) is in the
    // foreground from the start, so GPU work and deferred operations run.
    void markInForegroundHeadless();

protected:
    // Steps of the leave / return sequence, for the background mechanism.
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

private:
    std::atomic<bool> inForeground_ {false};
    std::atomic<bool> inBackground_ {false};
    std::atomic<bool> safeOperationAllowed_ {false};
    std::atomic<bool> memoryWarningReceived_ {false};
    std::atomic<bool> outOfMemoryErrorInProcess_ {false};
    std::atomic<bool> errorWhileEnteringForeground_ {false};

    mutable std::mutex queueMutex_;
    std::deque<std::shared_ptr<QBSafeOperation>> safeOperations_;
};
