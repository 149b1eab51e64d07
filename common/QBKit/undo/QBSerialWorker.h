#pragma once
// A background thread of low priority that runs jobs one after another, in
// the order they were handed in. The thread starts with the first job, so an
// undo queue that is never pushed to costs no thread.
//
// Destroying the worker waits for every job handed in. A job may be what
// destroys the worker's owner (the last reference to an undo queue can sit in
// a push completion); the worker then runs what is still queued right there,
// on its own thread where it would have run anyway, and lets the thread end
// by itself rather than joining itself.
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QBSerialWorker {
public:
    explicit QBSerialWorker(std::string threadName);
    ~QBSerialWorker();
    QBSerialWorker(const QBSerialWorker&) = delete;
    QBSerialWorker& operator=(const QBSerialWorker&) = delete;

    void async(std::function<void()> job);

    bool isWorkerThread() const;
    bool hasQueuedJobs() const;
    // Called on the worker thread from inside a job: runs the oldest queued
    // job here and now. False when nothing is queued. This lets a job wait for
    // something that a later job of the same worker provides without
    // deadlocking.
    bool runNextJobHere();

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared);

    std::string threadName_;
    std::shared_ptr<Shared> shared_;
};
