/*
 * Times one background period on a timer thread started by the first begin(). begin() and end()
 * set or clear the deadline and handler under mutex_ and wake the timer. runTimer sleeps until the
 * deadline; if the period was not ended or given a new deadline, it takes the handler out and runs
 * it without the lock, so the handler may call begin() or end().
 */
#include "common/QBKit/app/QBBackgroundTime.h"

QBBackgroundTime::~QBBackgroundTime()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        running_ = false;
    }
    changed_.notify_all();
    if (timer_.joinable())
        timer_.join();
}

void QBBackgroundTime::begin(std::chrono::milliseconds allowance, std::function<void()> expired)
{
    {
        std::lock_guard lock(mutex_);
        deadline_ = Clock::now() + allowance;
        expired_ = std::move(expired);
        running_ = true;
        if (!timer_.joinable())
            timer_ = std::thread([this] { runTimer(); });
    }
    changed_.notify_all();
}

void QBBackgroundTime::end()
{
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        expired_ = nullptr;
    }
    changed_.notify_all();
}

void QBBackgroundTime::runTimer()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!running_) {
            changed_.wait(lock, [this] { return running_ || stopping_; });
            continue;
        }
        const auto deadline = deadline_;
        // Comparing with the captured deadline makes a begin() during the wait restart it, rather
        // than firing on the old deadline.
        if (changed_.wait_until(lock, deadline, [&] { return !running_ || stopping_ || deadline_ != deadline; }))
            continue;  // ended, stopped or given a new deadline
        running_ = false;
        auto expired = std::move(expired_);
        expired_ = nullptr;
        lock.unlock();
        if (expired)
            expired();
        lock.lock();
    }
}

std::chrono::milliseconds QBBackgroundTime::remaining() const
{
    std::lock_guard lock(mutex_);
    if (!running_)
        return std::chrono::milliseconds(0);
    // Clamped to zero once the deadline passes, before the timer marks the period as over.
    return std::max(std::chrono::milliseconds(0),
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()));
}
