/*
 * Keeps a crash report on disk and rewrites it after each annotation or log line. Both kinds of
 * change update the in-memory state and call writeLocked under the one mutex. writeLocked renders
 * reportLocked as indented JSON and writes it through QBAtomicFile. The first write in the process
 * moves the last run's file aside. A thread-local flag, set during the write, makes appendLogLine
 * drop the lines that writing itself logs.
 */
#include "apps/Vellora/usage/VelloraCrashReporter.h"

#include "apps/Vellora/usage/KinesisEventProducer.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBXDGDirectories.h"

#include <unistd.h>

namespace {

// Set while the reporter writes: a failure it logs must not come back
// through the logger's crash target into the reporter again.
thread_local bool writingReport = false;

}  // namespace

VelloraCrashReporter& VelloraCrashReporter::sharedReporter()
{
    static VelloraCrashReporter reporter(QBXDGDirectories::cacheDirectory() / kReportFileName);
    return reporter;
}

void VelloraCrashReporter::installLoggerSink(VelloraCrashReporter& reporter)
{
    auto& logger = QBLogger::sharedLogger();
    logger.setCrashReporterSink(reporter.loggerSink());
    logger.setTargets(logger.targets() | QBLogTargetCrashReporter);
}

VelloraCrashReporter::VelloraCrashReporter(std::filesystem::path reportFile, size_t maxLogLines)
    : reportFile_(std::move(reportFile)), maxLogLines_(maxLogLines),
      started_(KinesisEventProducer::timestampString(std::chrono::system_clock::now()))
{
}

void VelloraCrashReporter::setCustomValue(const std::string& value, const std::string& forKey)
{
    std::lock_guard lock(mutex_);
    annotations_[forKey] = value;
    writeLocked();
}

void VelloraCrashReporter::appendLogLine(const std::string& line)
{
    // During a write this thread already holds mutex_; a line logged from inside that write would
    // lock mutex_ again here, so it is dropped instead.
    if (writingReport)
        return;
    std::lock_guard lock(mutex_);
    log_.push_back(line);
    // Keeps the newest maxLogLines_ lines: with 256, the 257th line pushes out the oldest; with 0,
    // the log stays empty.
    while (log_.size() > maxLogLines_)
        log_.pop_front();
    writeLocked();
}

QBLogger::Sink VelloraCrashReporter::loggerSink()
{
    // Captures this, so the reporter must outlive the logger's use of the sink.
    return [this](const std::string& line) { appendLogLine(line); };
}

nlohmann::json VelloraCrashReporter::report() const
{
    std::lock_guard lock(mutex_);
    return reportLocked();
}

nlohmann::json VelloraCrashReporter::reportLocked() const
{
    nlohmann::json log = nlohmann::json::array();
    for (const auto& line : log_)
        log.push_back(line);
    return {
        {"format", "vellora.crash-report"},
        {"version", 1},
        {"process", {{"pid", static_cast<long>(::getpid())}, {"started", started_}}},
        {"annotations", annotations_},
        {"log", std::move(log)},
    };
}

void VelloraCrashReporter::writeLocked()
{
    writingReport = true;
    std::error_code ignored;
    // Done at the first write rather than in the constructor, so a run that writes nothing leaves
    // the previous report where it is.
    if (!rotated_) {
        // The first write of this process keeps the last run's report.
        rotated_ = true;
        if (std::filesystem::is_regular_file(reportFile_, ignored))
            std::filesystem::rename(reportFile_, reportFile_.parent_path() / kPreviousReportFileName, ignored);
    }
    std::filesystem::create_directories(reportFile_.parent_path(), ignored);
    const std::string text = reportLocked().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string error;
    if (!QBAtomicFile::write(reportFile_, text.data(), text.size(), &error))
        QBLogError("Could not write the crash report %s: %s", reportFile_.c_str(), error.c_str());
    writingReport = false;
}
