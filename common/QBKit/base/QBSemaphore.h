#pragma once
// A counting semaphore on a mutex and a condition variable. The standard
// library's semaphores in GCC 12 can miss a wake-up under contention (a waiter
// sleeps on while the count shows a free slot), which hangs the background
// mechanism; this one cannot.
#include <condition_variable>
#include <cstddef>
#include <mutex>

class QBSemaphore {
public:
    explicit QBSemaphore(std::ptrdiff_t count = 0) : count_(count) {}
    QBSemaphore(const QBSemaphore&) = delete;
    QBSemaphore& operator=(const QBSemaphore&) = delete;

    void acquire()
    {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [this] { return count_ > 0; });
        --count_;
    }

    void release()
    {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        available_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable available_;
    std::ptrdiff_t count_;
};
