/*
 * Runs handed-in jobs one at a time, oldest first, on a single thread that async starts on first
 * use. The queue, stop flag, thread and thread id sit in a Shared block guarded by one mutex. The
 * thread's lambda holds its own reference to that block, so its loop stays valid even after the
 * worker is gone. Jobs always run with the mutex released. The destructor sets stopping, then
 * either joins the thread or, when called from inside a job, runs the rest itself and detaches.
 */
#include "common/QBKit/undo/QBSerialWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

struct QBSerialWorker::Shared {
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
    std::thread::id threadID;
};

QBSerialWorker::QBSerialWorker(std::string threadName)
    : threadName_(std::move(threadName)), shared_(std::make_shared<Shared>())
{
}

QBSerialWorker::~QBSerialWorker()
{
    std::deque<std::function<void()>> remaining;
    std::thread thread;
    bool onOwnThread = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        // Destroyed from within a job: the thread cannot join itself, so the queued jobs are taken
        // out to run here instead.
        onOwnThread = shared_->thread.joinable() && shared_->threadID == std::this_thread::get_id();
        if (onOwnThread)
            remaining.swap(shared_->jobs);
        thread = std::move(shared_->thread);
    }
    shared_->wakeUp.notify_all();
    // Not joinable only when async never ran, so no job was ever queued.
    if (!thread.joinable())
        return;
    if (onOwnThread) {
        for (auto& job : remaining) {
            job();
            job = nullptr;
        }
        // The job that destroyed the worker then returns into run, which finds stopping set with
        // an empty queue and ends the thread.
        thread.detach();
    } else {
        thread.join();
    }
}

void QBSerialWorker::async(std::function<void()> job)
{
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
    if (!shared_->thread.joinable()) {
        shared_->thread = std::thread([shared = shared_, name = threadName_] {
            // Compression must not compete with the interface for the few
            // cores a tablet has: the user waits on the interface, nobody
            // waits on a history entry.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            run(shared);
        });
        // Set under the same lock as the thread, so isWorkerThread and the destructor compare
        // against a matching id.
        shared_->threadID = shared_->thread.get_id();
    }
    shared_->wakeUp.notify_one();
}

bool QBSerialWorker::isWorkerThread() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->thread.joinable() && shared_->threadID == std::this_thread::get_id();
}

bool QBSerialWorker::hasQueuedJobs() const
{
    std::lock_guard lock(shared_->mutex);
    return !shared_->jobs.empty();
}

bool QBSerialWorker::runNextJobHere()
{
    std::function<void()> job;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->jobs.empty())
            return false;
        job = std::move(shared_->jobs.front());
        shared_->jobs.pop_front();
    }
    job();
    return true;
}

void QBSerialWorker::run(const std::shared_ptr<Shared>& shared)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(shared->mutex);
            shared->wakeUp.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
            // Stopping alone does not end the loop: queued jobs are still run first, which is what
            // lets the join wait for every job.
            if (shared->jobs.empty())
                return;
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        job();
        // What the job captured goes here, before the next wait: it may hold
        // the last reference to the worker's owner. From here on only
        // `shared` is touched.
        job = nullptr;
    }
}
