#pragma once
// Background time: how long work may go on after the application left the
// foreground. A request gets a deadline; when it passes before the request
// ends, the expiry handler runs (on the timer's own thread, which lives as
// long as this object so that leaving the foreground starts no thread).
// Generous when quitting, short in tests.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QBBackgroundTime {
public:
    using Clock = std::chrono::steady_clock;

    QBBackgroundTime() = default;
    ~QBBackgroundTime();
    QBBackgroundTime(const QBBackgroundTime&) = delete;
    QBBackgroundTime& operator=(const QBBackgroundTime&) = delete;

    // Starts a period of `allowance`; `expired` runs if it is not ended in time.
    void begin(std::chrono::milliseconds allowance, std::function<void()> expired);
    // Ends the period (the expiry handler will not run afterwards, unless it already started).
    void end();
    // Time left in the current period (zero when none runs).
    std::chrono::milliseconds remaining() const;

private:
    void runTimer();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point deadline_ {};
    std::function<void()> expired_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread timer_;
};
