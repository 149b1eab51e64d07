#pragma once
// The crash reporter, kept on this machine: custom annotations (the crash
// associated objects, the breadcrumbs under "Pre-Crash Events") and the tail
// of the log, in one report file in the caches directory. The file is
// rewritten atomically after every change, so whatever moment the process
// dies at, the report on disk is whole and as recent as the last change.
// The report a previous run left behind is kept beside it as
// crash-report.previous.json.
//
// Thread-safe. The log sink drops lines that the reporter's own failure
// messages would feed back into it.
#include "common/QBKit/base/QBLogger.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <filesystem>
#include <mutex>
#include <string>

class VelloraCrashReporter {
public:
    static constexpr const char* kReportFileName = "crash-report.json";
    static constexpr const char* kPreviousReportFileName = "crash-report.previous.json";

    // Writes crash-report.json in the caches directory.
    static VelloraCrashReporter& sharedReporter();
    // Switches QBLogger's crash-reporter target (8) on, into `reporter`'s log
    // (the other targets stay as they are).
    static void installLoggerSink(VelloraCrashReporter& reporter = sharedReporter());

    explicit VelloraCrashReporter(std::filesystem::path reportFile, size_t maxLogLines = 256);

    void setCustomValue(const std::string& value, const std::string& forKey);
    void appendLogLine(const std::string& line);
    QBLogger::Sink loggerSink();

    const std::filesystem::path& reportFile() const { return reportFile_; }
    // What the file holds (also when nothing was written yet).
    nlohmann::json report() const;

private:
    nlohmann::json reportLocked() const;
    void writeLocked();

    std::filesystem::path reportFile_;
    size_t maxLogLines_;
    mutable std::mutex mutex_;
    nlohmann::json annotations_ = nlohmann::json::object();
    std::deque<std::string> log_;
    std::string started_;
    bool rotated_ = false;
};
