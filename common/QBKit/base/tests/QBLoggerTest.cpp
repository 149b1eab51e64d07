/*
 * Tests the shared logger's line format, level filtering, and file and crash-reporter output
 * through its public interface. The fixture saves and restores the level and targets and clears
 * the crash sink. It has to, because the logger is one object for the whole process and later
 * tests would otherwise inherit these settings.
 */
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/testing/QBTestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

class QBLoggerTest : public QBFileTest {
protected:
    void SetUp() override
    {
        QBFileTest::SetUp();
        savedLevel = logger().minimalLogLevel();
        savedTargets = logger().targets();
    }
    void TearDown() override
    {
        logger().setMinimalLogLevel(savedLevel);
        logger().setTargets(savedTargets);
        logger().setCrashReporterSink(nullptr);
    }
    static QBLogger& logger() { return QBLogger::sharedLogger(); }
    int savedLevel = 0;
    unsigned savedTargets = 0;
};

TEST_F(QBLoggerTest, LineCarriesTimeLevelFileLineAndMessage)
{
    QBLogCapture capture;
    // Targets 0 keeps the line off standard output, the file and the crash sink, yet the record
    // still goes to observers.
    logger().setTargets(0);
    logger().setMinimalLogLevel(QBLogLevelDebug);
    QBLogWarning("Could not compress matrix: %s", "broken");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Could not compress matrix: broken");
    // The logging macro passes __FILE_NAME__, which is the base name, so the pattern expects just
    // QBLoggerTest.cpp.
    EXPECT_TRUE(std::regex_match(records[0].line,
        std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d \[WARNING\] \[QBLoggerTest\.cpp:\d+\] Could not compress matrix: broken)")))
        << records[0].line;
}

TEST_F(QBLoggerTest, MessagesBelowTheMinimalLevelAreDropped)
{
    QBLogCapture capture;
    logger().setTargets(0);
    // With minimum Warning (2), Debug (0) and Info (1) are dropped in log before any formatting.
    logger().setMinimalLogLevel(QBLogLevelWarning);
    QBLogDebug("debug");
    QBLogInfo("info");
    QBLogWarning("warning");
    QBLogError("error");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, QBLogLevelWarning);
    EXPECT_EQ(records[1].level, QBLogLevelError);
}

TEST_F(QBLoggerTest, FileAndCrashReporterTargetsReceiveWholeLines)
{
    std::vector<std::string> crashLines;
    logger().setLogFileDirectory(scratch());
    logger().setDisplayName("Vellora");
    // The sink gets each line without the trailing newline that the file adds, so crashLines[1]
    // equals the second getline result.
    logger().setCrashReporterSink([&](const std::string& line) { crashLines.push_back(line); });
    logger().setMinimalLogLevel(QBLogLevelDebug);
    logger().setTargets(QBLogTargetFile | QBLogTargetCrashReporter);
    QBLogInfo("first");
    QBLogError("second");

    const auto path = logger().logFilePath();
    EXPECT_EQ(path.parent_path(), scratch());
    EXPECT_TRUE(std::regex_match(path.filename().string(),
        std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d Vellora\.log)")))
        << path;
    std::ifstream in(path);
    std::string one, two, three;
    std::getline(in, one);
    std::getline(in, two);
    EXPECT_NE(one.find("[INFO]"), std::string::npos);
    EXPECT_NE(two.find("[ERROR]"), std::string::npos);
    // A third read must fail, since exactly two lines were appended.
    EXPECT_FALSE(std::getline(in, three));
    ASSERT_EQ(crashLines.size(), 2u);
    EXPECT_EQ(crashLines[1], two);
}

}  // namespace
