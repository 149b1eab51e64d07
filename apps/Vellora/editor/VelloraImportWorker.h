#pragma once
// The thread the editor decodes and fits photographs on: one job at a time,
// in the order handed in, at normal priority (the user is waiting for the
// picture, unlike the histories' compression, which runs at low priority).
// Destroying the worker finishes the jobs already handed in.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class VelloraImportWorker {
public:
    VelloraImportWorker() = default;
    ~VelloraImportWorker();
    VelloraImportWorker(const VelloraImportWorker&) = delete;
    VelloraImportWorker& operator=(const VelloraImportWorker&) = delete;

    void async(std::function<void()> job);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // started with the first job
};
