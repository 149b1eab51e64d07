#pragma once
// The main thread as the usage reporting sees it: run work there, and run a
// one-shot timer there. The application connects it to the GLib main loop;
// tests and headless tools drive VelloraManualMainLoop by hand, with a clock
// of its own, so nothing waits on real time.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class VelloraTimer {
public:
    virtual ~VelloraTimer() = default;
    // True until the timer has fired or was invalidated.
    virtual bool isValid() const = 0;
    virtual void invalidate() = 0;
};

class VelloraMainLoop {
public:
    virtual ~VelloraMainLoop() = default;
    virtual bool isMainThread() const = 0;
    // Runs work on the main thread later, in the order given; callable from any thread.
    virtual void dispatchAsync(std::function<void()> work) = 0;
    // Runs fire once on the main thread after the interval. Main thread only.
    virtual std::shared_ptr<VelloraTimer> scheduleTimer(double seconds, std::function<void()> fire) = 0;
};

// A main loop that runs only when told: dispatched work waits for
// runPending(), timers for advance(). The thread that makes it is its main
// thread.
class VelloraManualMainLoop : public VelloraMainLoop {
public:
    VelloraManualMainLoop();

    bool isMainThread() const override;
    void dispatchAsync(std::function<void()> work) override;
    std::shared_ptr<VelloraTimer> scheduleTimer(double seconds, std::function<void()> fire) override;

    // Runs the dispatched work (and what that work dispatches); the count run.
    size_t runPending();
    // Moves the loop's clock on, firing the timers that fall due in time
    // order, running dispatched work before and after each.
    void advance(double seconds);
    double now() const { return now_; }
    // Timers still waiting to fire.
    size_t pendingTimerCount() const;
    // Seconds until the next timer fires, or a negative number when none waits.
    double secondsUntilNextTimer() const;

private:
    class Timer;

    std::thread::id mainThread_;
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> dispatched_;
    std::vector<std::shared_ptr<Timer>> timers_;
    double now_ = 0;
};
