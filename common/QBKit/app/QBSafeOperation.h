#pragma once
// A unit of GPU work that runs at once while GPU work is allowed, and
// otherwise waits in the application delegate's queue until the application
// is back in the foreground with its textures restored. Creating an operation
// queues it; its safeBlock runs it (or leaves it queued). Deferred operations
// run on the main thread in the order they were created, exactly once.
#include <atomic>
#include <functional>
#include <memory>

class QBSafeOperation : public std::enable_shared_from_this<QBSafeOperation> {
public:
    static std::shared_ptr<QBSafeOperation> safeOperationWithBlock(std::function<void()> block);
    static std::shared_ptr<QBSafeOperation> blockOperationWithBlock(std::function<void()> block)
    {
        return safeOperationWithBlock(std::move(block));
    }

    // Runs the operation now if GPU work is allowed and no return to the
    // foreground is under way; otherwise leaves it for the drain.
    std::function<void()> safeBlock();
    // The same, for completions that pass a flag (which is ignored).
    std::function<void(bool)> safeBoolBlock();

    bool waitForBackgroundMechanism() const { return waitForBackgroundMechanism_; }
    void setWaitForBackgroundMechanism(bool wait) { waitForBackgroundMechanism_ = wait; }

    bool isReady() const { return state_ == State::Ready; }
    bool isExecuting() const { return state_ == State::Executing; }
    bool isFinished() const { return state_ == State::Finished; }
    bool isCancelled() const { return cancelled_; }
    void cancel() { cancelled_ = true; }

    // Runs the block on the calling thread unless it already ran or was cancelled.
    void start();

    // Applies the run-or-defer rule; the body of safeBlock.
    void runIfAllowed();

private:
    explicit QBSafeOperation(std::function<void()> block) : block_(std::move(block)) {}

    enum class State { Ready, Executing, Finished };
    std::function<void()> block_;
    std::atomic<State> state_ {State::Ready};
    std::atomic<bool> cancelled_ {false};
    std::atomic<bool> waitForBackgroundMechanism_ {false};
};
