// The reports that stay on this machine: the crash report file with the
// log's tail, and the analytics events file.
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "apps/Vellora/usage/QBAnalyticsTracker.h"
#include "apps/Vellora/usage/VelloraCrashReporter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using nlohmann::json;

// Parses with exceptions turned off, so a missing or malformed file gives nlohmann's discarded
// value instead of throwing; `is_object()` is then false and the caller's assertion fails cleanly.
json readJSON(const std::filesystem::path& path)
{
    std::ifstream file(path);
    return json::parse(file, nullptr, false);
}

// Each line of the file is parsed on its own; a malformed line becomes a discarded value, and a
// missing or empty file gives an empty vector.
std::vector<json> readLines(const std::filesystem::path& path)
{
    std::vector<json> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(json::parse(line, nullptr, false));
    return lines;
}

// Routes the logger's crash-reporter target to a reporter for the life of
// the object, the way the application does at start-up.
class ScopedCrashTarget {
public:
    // The shared logger's targets and minimal level are saved before anything is changed, so the
    // destructor can put them back.
    explicit ScopedCrashTarget(VelloraCrashReporter& reporter)
        : targets_(QBLogger::sharedLogger().targets()), level_(QBLogger::sharedLogger().minimalLogLevel())
    {
        VelloraCrashReporter::installLoggerSink(reporter);
        // At warning level, the `QBLogInfo` line in the first test is dropped before it reaches
        // the reporter.
        QBLogger::sharedLogger().setMinimalLogLevel(QBLogLevelWarning);
    }
    ~ScopedCrashTarget()
    {
        // The sink is cleared before the rest is restored. Each test declares this object after
        // its reporter, so it is destroyed first, and the reporter is still alive when it is
        // unhooked.
        QBLogger::sharedLogger().setCrashReporterSink(nullptr);
        QBLogger::sharedLogger().setTargets(targets_);
        QBLogger::sharedLogger().setMinimalLogLevel(level_);
    }

private:
    unsigned targets_;
    int level_;
};

class VelloraLocalReportsTest : public QBFileTest {};

TEST_F(VelloraLocalReportsTest, TheCrashReportHoldsAnnotationsAndTheLogTail)
{
    const auto path = scratch() / "reports" / "crash-report.json";
    std::filesystem::create_directories(path.parent_path());
    // This file stands for the report left by the last run.
    std::ofstream(path) << R"({"left":"by the last run"})";

    // The reporter keeps three log lines. Of the five errors below, only failures 3, 4 and 5
    // remain, which is why the loop expects `i + 3`.
    VelloraCrashReporter reporter(path, 3);
    ScopedCrashTarget target(reporter);
    reporter.setCustomValue("<step 1>", "Pre-Crash Events");
    QBLogInfo("below the application's level: not kept");
    for (int i = 1; i <= 5; ++i)
        QBLogError("failure %d", i);

    const json report = readJSON(path);
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["format"], "vellora.crash-report");
    EXPECT_EQ(report["annotations"]["Pre-Crash Events"], "<step 1>");
    ASSERT_EQ(report["log"].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string line = report["log"][i];
        EXPECT_NE(line.find("[ERROR] [VelloraLocalReportsTest.cpp:"), std::string::npos) << line;
        EXPECT_NE(line.find("failure " + std::to_string(i + 3)), std::string::npos) << line;
    }
    // The file on disk must match the reporter's in-memory report.
    EXPECT_EQ(report, reporter.report());
    // The last run's report is kept once, and no temporary file is left over.
    EXPECT_EQ(readJSON(path.parent_path() / "crash-report.previous.json"), json({{"left", "by the last run"}}));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        ++files;
    // Only the current report and the previous one may be in the folder.
    EXPECT_EQ(files, 2u);
}

TEST_F(VelloraLocalReportsTest, AReportThatCannotBeWrittenDoesNotFeedOnItself)
{
    // A directory stands where the report should go: every write fails and
    // logs, and that log line must not come back into the reporter.
    const auto path = scratch() / "blocked";
    // The child entry makes `path` a non-empty directory, so writing a file there must fail.
    std::filesystem::create_directories(path / "inside");
    VelloraCrashReporter reporter(path, 10);
    ScopedCrashTarget target(reporter);
    QBLogCapture log;
    QBLogError("the one failure");
    size_t complaints = 0;
    for (const auto& record : log.records())
        complaints += record.message.find("Could not write the crash report") != std::string::npos;
    // Exactly one complaint is expected: had the complaint been fed back into the reporter, it
    // would have caused another failed write and another complaint.
    EXPECT_EQ(complaints, 1u);
    EXPECT_EQ(reporter.report()["log"].size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(VelloraLocalReportsTest, AnalyticsEventsAreJSONLines)
{
    const auto file = scratch() / "analytics" / QBAnalyticsTracker::kEventsFileName;
    // No size limit is given here, so all three events stay in one file.
    QBAnalyticsTracker tracker(QBAnalyticsTracker::jsonLinesFileSink(file));
    tracker.sendEvent("Global", "App Started", std::nullopt, std::nullopt);
    tracker.setScreenName("Mailbox");
    tracker.sendEvent("Mailbox", "Item Pressed", "Neue Filter ✨", 3);
    tracker.setScreenName(std::nullopt);
    tracker.sendEvent(std::nullopt, std::nullopt, std::nullopt, std::nullopt);

    const auto lines = readLines(file);
    ASSERT_EQ(lines.size(), 3u);
    // A `std::nullopt` argument becomes JSON null. The screen is whatever `setScreenName` last
    // set, and null after it is cleared.
    const json expected[] = {
        {{"hit", "event"}, {"category", "Global"}, {"action", "App Started"}, {"label", nullptr}, {"value", nullptr},
            {"screen", nullptr}},
        {{"hit", "event"}, {"category", "Mailbox"}, {"action", "Item Pressed"}, {"label", "Neue Filter ✨"}, {"value", 3},
            {"screen", "Mailbox"}},
        {{"hit", "event"}, {"category", nullptr}, {"action", nullptr}, {"label", nullptr}, {"value", nullptr},
            {"screen", nullptr}},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        json line = lines[i];
        ASSERT_TRUE(line.is_object());
        EXPECT_TRUE(line["time"].is_string());
        // The timestamp differs from run to run, so only its type is checked before it is removed.
        line.erase("time");
        EXPECT_EQ(line, expected[i]);
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The events file must be readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(VelloraLocalReportsTest, TheEventsFileStartsAfreshWhenFull)
{
    const auto file = scratch() / QBAnalyticsTracker::kEventsFileName;
    // With a 300-byte limit, five events overflow the file. The older lines move to "<name>.1" and
    // the file starts again.
    QBAnalyticsTracker tracker(QBAnalyticsTracker::jsonLinesFileSink(file, 300));
    for (int i = 0; i < 5; ++i)
        tracker.sendEvent("Test", "Event", std::to_string(i), i);
    const auto current = readLines(file);
    const auto previous = readLines(file.string() + ".1");
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(previous.empty());
    EXPECT_EQ(current.back()["value"], 4);
    EXPECT_LE(std::filesystem::file_size(file), 300u);
    // Nothing lost between the two files' last and first lines.
    EXPECT_EQ(previous.back()["value"].get<int>() + 1, current.front()["value"].get<int>());
}

TEST_F(VelloraLocalReportsTest, TrackFunctionsUseTheDefaultTracker)
{
    std::vector<json> hits;
    // The default tracker is shared by the whole process, so its sink is reset to null before the
    // test ends.
    QBAnalyticsTracker::defaultTracker().setSink([&hits](const json& hit) { hits.push_back(hit); });
    QBTrackScreen("Editor");
    QBTrackEvent("Global", "App Started", std::nullopt, std::nullopt);
    QBTrackScreen(std::nullopt);
    QBAnalyticsTracker::defaultTracker().setSink(nullptr);
    // Only the event makes a hit; screen calls just set the screen that the next event carries.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["screen"], "Editor");
    EXPECT_EQ(hits[0]["action"], "App Started");
}

}  // namespace
