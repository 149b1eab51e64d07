#pragma once
// The process-wide logger. A line reads
//   "HH:mm:ss.SSS [LEVEL] [File.cpp:42] message"
// and goes to every target whose bit is set in targets(). Observers see every
// message that passes the minimal level, whatever the targets; tests use them
// to check what was logged.
#include "common/QBKit/base/QBApplicationIdentity.h"
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

enum QBLogLevel : int {
    QBLogLevelDebug = 0,
    QBLogLevelInfo = 1,
    QBLogLevelWarning = 2,
    QBLogLevelError = 3,
};

enum QBLogTarget : unsigned {
    QBLogTargetStandardOutput = 1,
    QBLogTargetFile = 4,
    QBLogTargetCrashReporter = 8,
};

struct QBLogRecord {
    QBLogLevel level;
    std::string message;  // the formatted message alone
    std::string line;     // the whole line as written to the targets
};

class QBLogger {
public:
    using Observer = std::function<void(const QBLogRecord&)>;
    using Sink = std::function<void(const std::string& line)>;

    static QBLogger& sharedLogger();

    static const char* nameOfLevel(int level);

    int minimalLogLevel() const;
    void setMinimalLogLevel(int level);
    unsigned targets() const;
    void setTargets(unsigned targets);

    // The log file is "<start date> <display name>.log" in this directory.
    void setLogFileDirectory(const std::filesystem::path& directory);
    void setDisplayName(const std::string& name);
    std::filesystem::path logFilePath() const;

    // Where target 8 writes; without a sink those lines are dropped.
    void setCrashReporterSink(Sink sink);

    uint64_t addObserver(Observer observer);
    void removeObserver(uint64_t token);

    void log(int level, const char* file, int line, const char* format, ...) __attribute__((format(printf, 5, 6)));
    void logMessage(int level, const char* file, int line, const std::string& message);

private:
    QBLogger();
    std::filesystem::path logFilePathLocked() const;

    mutable std::mutex mutex_;
    int minimalLevel_ = QBLogLevelDebug;
    unsigned targets_ = QBLogTargetStandardOutput;
    std::filesystem::path logDirectory_;
    std::string displayName_ = QBApplicationIdentity::kName;
    std::string startDate_;
    Sink crashReporterSink_;
    std::vector<std::pair<uint64_t, Observer>> observers_;
    uint64_t nextObserverToken_ = 1;
};

#define QB_LOG(level, ...) QBLogger::sharedLogger().log((level), __FILE_NAME__, __LINE__, __VA_ARGS__)
#define QBLogDebug(...) QB_LOG(QBLogLevelDebug, __VA_ARGS__)
#define QBLogInfo(...) QB_LOG(QBLogLevelInfo, __VA_ARGS__)
#define QBLogWarning(...) QB_LOG(QBLogLevelWarning, __VA_ARGS__)
#define QBLogError(...) QB_LOG(QBLogLevelError, __VA_ARGS__)
