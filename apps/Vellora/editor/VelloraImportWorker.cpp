/*
 * Runs handed-in jobs one at a time, in order, on one thread started with the first job; the
 * destructor sets stopping_ and joins, and run() returns only once the queue is empty.
 */
#include "apps/Vellora/editor/VelloraImportWorker.h"

VelloraImportWorker::~VelloraImportWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void VelloraImportWorker::async(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void VelloraImportWorker::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;  // stopping, and everything handed in is done
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs outside the lock, so async() can queue more meanwhile.
        job();
    }
}
