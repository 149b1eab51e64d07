/*
 * Implements the process-wide logger; every getter and setter takes one mutex. Logging formats the
 * message, filters it by level, then builds the full line and hands it to each enabled target.
 * Writes to standard output and to the file happen while the mutex is held, so lines from
 * different threads don't interleave. The crash-reporter sink and the observers are copied under
 * the lock and called after it is released.
 */
#include "common/QBKit/base/QBLogger.h"

#include "common/QBKit/base/QBFormat.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace {

// Formats the current local time with strftime and, when asked, appends milliseconds as three
// digits, e.g. ".042" when the epoch time in milliseconds ends in 042; the 64-byte buffer fits
// both patterns used here.
std::string formatLocalTime(const char* pattern, bool withMilliseconds)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local {};
    // localtime_r fills a caller-owned struct, so concurrent callers don't share the static buffer
    // that localtime uses.
    localtime_r(&seconds, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, pattern, &local);
    std::string result = buffer;
    if (withMilliseconds) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        result += QBFormat(".%03d", static_cast<int>(ms));
    }
    return result;
}

}  // namespace

QBLogger& QBLogger::sharedLogger()
{
    // Never destroyed: destructors of other objects with static lifetime may
    // still log while the process exits.
    static auto* logger = new QBLogger;
    return *logger;
}

// The start time, with hyphens between its time fields, is taken only once, so every line of the
// process goes to the same file name.
QBLogger::QBLogger() : startDate_(formatLocalTime("%Y-%m-%d %H-%M-%S", false)) {}

const char* QBLogger::nameOfLevel(int level)
{
    switch (level) {
    case QBLogLevelDebug: return "DEBUG";
    case QBLogLevelInfo: return "INFO";
    case QBLogLevelWarning: return "WARNING";
    case QBLogLevelError: return "ERROR";
    // Values outside the four levels are still printed, labelled UNKNOWN.
    default: return "UNKNOWN";
    }
}

int QBLogger::minimalLogLevel() const
{
    std::lock_guard lock(mutex_);
    return minimalLevel_;
}

void QBLogger::setMinimalLogLevel(int level)
{
    std::lock_guard lock(mutex_);
    minimalLevel_ = level;
}

unsigned QBLogger::targets() const
{
    std::lock_guard lock(mutex_);
    return targets_;
}

void QBLogger::setTargets(unsigned targets)
{
    std::lock_guard lock(mutex_);
    targets_ = targets;
}

void QBLogger::setLogFileDirectory(const std::filesystem::path& directory)
{
    std::lock_guard lock(mutex_);
    logDirectory_ = directory;
}

void QBLogger::setDisplayName(const std::string& name)
{
    std::lock_guard lock(mutex_);
    displayName_ = name;
}

std::filesystem::path QBLogger::logFilePath() const
{
    std::lock_guard lock(mutex_);
    return logFilePathLocked();
}

// The caller must hold mutex_. An empty directory falls back to the system temporary directory;
// e.g. display name X gives "<start date> X.log" there.
std::filesystem::path QBLogger::logFilePathLocked() const
{
    const auto directory = logDirectory_.empty() ? std::filesystem::temp_directory_path() : logDirectory_;
    return directory / (startDate_ + " " + displayName_ + ".log");
}

void QBLogger::setCrashReporterSink(Sink sink)
{
    std::lock_guard lock(mutex_);
    crashReporterSink_ = std::move(sink);
}

uint64_t QBLogger::addObserver(Observer observer)
{
    std::lock_guard lock(mutex_);
    // Tokens start at 1 and only grow, so a removed token is never handed out again.
    const uint64_t token = nextObserverToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void QBLogger::removeObserver(uint64_t token)
{
    std::lock_guard lock(mutex_);
    // Removing an unknown or already removed token does nothing.
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void QBLogger::log(int level, const char* file, int line, const char* format, ...)
{
    // This check comes before formatting, so dropped messages cost no formatting. logMessage
    // checks again under the lock because the level may change between the two reads.
    if (level < minimalLogLevel())
        return;
    va_list args;
    va_start(args, format);
    std::string message = QBFormatV(format, args);
    va_end(args);
    logMessage(level, file, line, message);
}

// Public so that already formatted text can be logged without going through printf formatting.
void QBLogger::logMessage(int level, const char* file, int line, const std::string& message)
{
    std::vector<Observer> observers;
    Sink crashSink;
    // The record is built even when no target is set, because observers get every message that
    // passes the level.
    QBLogRecord record {static_cast<QBLogLevel>(level), message, {}};
    {
        std::lock_guard lock(mutex_);
        if (level < minimalLevel_)
            return;
        record.line = QBFormat("%s [%s] [%s:%d] %s", formatLocalTime("%H:%M:%S", true).c_str(), nameOfLevel(level),
            file, line, message.c_str());
        if (targets_ & QBLogTargetStandardOutput) {
            std::fwrite(record.line.data(), 1, record.line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
        if (targets_ & QBLogTargetFile) {
            // The file is opened in append mode for each message and closed when out leaves scope.
            // A changed directory or display name therefore takes effect on the next line.
            std::ofstream out(logFilePathLocked(), std::ios::app);
            out << record.line << '\n';
        }
        // Only the sink is copied here; if no sink is set, the line is not forwarded.
        if (targets_ & QBLogTargetCrashReporter)
            crashSink = crashReporterSink_;
        // Observers are copied so a callback may add or remove observers, or log, without
        // deadlocking. An observer removed after this copy is still called for this message.
        for (const auto& entry : observers_)
            observers.push_back(entry.second);
    }
    // Sinks and observers run outside the lock so that they may log themselves.
    if (crashSink)
        crashSink(record.line);
    for (const auto& observer : observers)
        observer(record);
}
