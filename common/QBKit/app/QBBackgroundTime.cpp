#include "QBKit/app/QBBackgroundTime.h"

QBBackgroundTime::~QBBackgroundTime()
{
    end();
}

void QBBackgroundTime::begin(std::chrono::milliseconds allowance, std::function<void()> expired)
{
    end();
    std::unique_lock lock(mutex_);
    deadline_ = Clock::now() + allowance;
    running_ = true;
    const unsigned generation = ++generation_;
    timer_ = std::thread([this, generation, expired = std::move(expired)] {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, deadline_, [&] { return !running_ || generation_ != generation; });
        if (!running_ || generation_ != generation)
            return;
        running_ = false;
        lock.unlock();
        if (expired)
            expired();
    });
}

void QBBackgroundTime::end()
{
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        ++generation_;
    }
    changed_.notify_all();
    stopTimer();
}

void QBBackgroundTime::stopTimer()
{
    changed_.notify_all();
    if (timer_.joinable() && timer_.get_id() != std::this_thread::get_id())
        timer_.join();
    else if (timer_.joinable())
        timer_.detach();  // ended from inside the expiry handler
}

std::chrono::milliseconds QBBackgroundTime::remaining() const
{
    std::lock_guard lock(mutex_);
    if (!running_)
        return std::chrono::milliseconds(0);
    return std::max(std::chrono::milliseconds(0),
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()));
}
