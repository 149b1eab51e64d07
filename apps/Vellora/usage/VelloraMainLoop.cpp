/*
 * A main loop driven by hand: dispatched work and timers are queued under a mutex and run only
 * inside runPending and advance, on the calling thread. Time is a counter, now_, that only advance
 * moves forward. Work and timers run with the mutex released, so they may dispatch or schedule
 * more.
 */
#include "apps/Vellora/usage/VelloraMainLoop.h"

#include <algorithm>
#include <atomic>

class VelloraManualMainLoop::Timer : public VelloraTimer {
public:
    Timer(double due, std::function<void()> fire) : due(due), fire(std::move(fire)) {}
    bool isValid() const override { return valid; }
    void invalidate() override { valid = false; }

    const double due;
    std::function<void()> fire;
    std::atomic<bool> valid {true};
};

VelloraManualMainLoop::VelloraManualMainLoop() : mainThread_(std::this_thread::get_id()) {}

bool VelloraManualMainLoop::isMainThread() const
{
    return std::this_thread::get_id() == mainThread_;
}

void VelloraManualMainLoop::dispatchAsync(std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    dispatched_.push_back(std::move(work));
}

std::shared_ptr<VelloraTimer> VelloraManualMainLoop::scheduleTimer(double seconds, std::function<void()> fire)
{
    std::lock_guard lock(mutex_);
    // The due time is relative to now_; a negative delay counts as zero, making the timer due at
    // once.
    auto timer = std::make_shared<Timer>(now_ + std::max(0.0, seconds), std::move(fire));
    timers_.push_back(timer);
    return timer;
}

size_t VelloraManualMainLoop::runPending()
{
    size_t count = 0;
    for (;;) {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(mutex_);
            // The work is swapped out and run unlocked; the loop repeats until no more work has
            // been queued by the items themselves.
            work.swap(dispatched_);
        }
        if (work.empty())
            return count;
        for (auto& item : work) {
            item();
            ++count;
        }
    }
}

void VelloraManualMainLoop::advance(double seconds)
{
    const double end = now_ + seconds;
    runPending();
    for (;;) {
        std::shared_ptr<Timer> next;
        {
            std::lock_guard lock(mutex_);
            std::erase_if(timers_, [](const auto& timer) { return !timer->isValid(); });
            for (const auto& timer : timers_)
                if (timer->due <= end && (!next || timer->due < next->due))
                    next = timer;
            if (!next)
                break;
            // never moves back when a timer was already overdue.
            now_ = std::max(now_, next->due);
        }
        // A timer is no longer valid once it has fired, also for the code it runs.
        next->valid = false;
        next->fire();
        runPending();
    }
    now_ = end;
}

size_t VelloraManualMainLoop::pendingTimerCount() const
{
    std::lock_guard lock(mutex_);
    return std::count_if(timers_.begin(), timers_.end(), [](const auto& timer) { return timer->isValid(); });
}

double VelloraManualMainLoop::secondsUntilNextTimer() const
{
    std::lock_guard lock(mutex_);
    // -1 when no valid timer is pending.
    double next = -1;
    for (const auto& timer : timers_)
        if (timer->isValid() && (next < 0 || timer->due - now_ < next))
            next = timer->due - now_;
    return next;
}
