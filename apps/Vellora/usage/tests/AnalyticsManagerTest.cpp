/*
 * Checks what AnalyticsManager posts to its Kinesis streams, sends to the analytics tracker and
 * writes to user defaults. The fixture installs a VelloraState as global state, sends every
 * tracker hit into `hits`, and builds the recorder, KinesisManager and AnalyticsManager in that
 * order over one scratch directory. A new launch is acted out by dropping and rebuilding the
 * managers over the same files. Posted records are read back straight from the recorder's queue.
 * The standalone tests build their own device, state and managers, and undo them at the end of
 * each case.
 */
#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/usage/AnalyticsManager.h"
#include "apps/Vellora/usage/KinesisManager.h"
#include "apps/Vellora/usage/QBAnalyticsTracker.h"
#include "apps/Vellora/usage/VelloraCrashReporter.h"
#include "apps/Vellora/usage/VelloraLaunchReports.h"
#include "apps/Vellora/usage/tests/UsageTestSupport.h"
#include "platform/storage/QBUserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// A manager whose recorder sends nothing (no endpoint): what it posted is
// what its queue holds.
class AnalyticsManagerTest : public QBFileTest {
protected:
    // Global state is installed before the managers are built. Clearing the screen name keeps hits
    // free of a screen left by another test.
    void SetUp() override
    {
        QBFileTest::SetUp();
        QBGlobalState::setInstance(std::make_shared<VelloraState>());
        QBAnalyticsTracker::defaultTracker().setSink([this](const json& hit) { hits.push_back(hit); });
        QBAnalyticsTracker::defaultTracker().setScreenName(std::nullopt);
        startManagers();
    }
    // AnalyticsManager is released before the KinesisManager it was built from, and both go before
    // the sink and global state are cleared.
    void TearDown() override
    {
        analytics.reset();
        kinesis.reset();
        QBAnalyticsTracker::defaultTracker().setSink(nullptr);
        QBGlobalState::setInstance(nullptr);
    }

    // A launch: new managers over the same files.
    void startManagers()
    {
        // Old managers are dropped first, analytics before kinesis, as in TearDown.
        analytics.reset();
        kinesis.reset();
        // An empty configuration over the same queue directory: queued records from the last
        // launch are loaded, and nothing is sent.
        recorder = std::make_shared<QBKinesisRecorder>(scratch() / "kinesis", QBKinesisRecorderConfiguration {});
        kinesis = std::make_unique<KinesisManager>(recorder, loop);
        // The manager reads time from testFacts, so advance() moves its clock.
        analytics = std::make_unique<AnalyticsManager>(*kinesis, crashReporter, testFacts.clock());
    }

    // Works only because nothing is sent: every posted record is still in the queue, in the order
    // it was posted.
    std::vector<json> posted(const std::string& stream) const
    {
        std::vector<json> records;
        for (const auto& record : recorder->queuedRecords())
            if (record.streamName == stream)
                records.push_back(json::parse(record.data));
        return records;
    }

    UsageTestFacts testFacts;
    std::shared_ptr<VelloraManualMainLoop> loop = std::make_shared<VelloraManualMainLoop>();
    VelloraCrashReporter crashReporter {scratch() / "crash-report.json"};
    std::shared_ptr<QBKinesisRecorder> recorder;
    std::unique_ptr<KinesisManager> kinesis;
    std::unique_ptr<AnalyticsManager> analytics;
    std::vector<json> hits;
};

// Device info is posted once, and again only after it changes. The comparison uses what is stored
// under main.deviceInfoEvent, so it also holds across a launch.
TEST_F(AnalyticsManagerTest, DeviceInfoIsPostedOnlyWhenItChanges)
{
    analytics->reportDeviceInfo();
    ASSERT_EQ(posted("lumiq1_device_info_log").size(), 1u);

    // Another moment and another event id: the same information.
    testFacts.advance(60s);
    analytics->reportDeviceInfo();
    EXPECT_EQ(posted("lumiq1_device_info_log").size(), 1u);

    // The next launch compares with what the last one stored on disk. (The
    // session state holds the old defaults: it goes first and comes back.)
    QBGlobalState::setInstance(nullptr);
    QBUserDefaults::reloadStandardUserDefaults();
    QBGlobalState::setInstance(std::make_shared<VelloraState>());
    // The relaunched manager loads the one queued record from disk; a count still at 1 means no
    // new post was made.
    startManagers();
    analytics->reportDeviceInfo();
    EXPECT_EQ(posted("lumiq1_device_info_log").size(), 1u);

    // Changing only the app version is enough for a second post, and the stored copy is replaced
    // with the new facts.
    auto updated = UsageTestFacts::sampleFacts();
    updated.appVersion = "1.5.0";
    testFacts.setFacts(updated);
    analytics->reportDeviceInfo();
    const auto records = posted("lumiq1_device_info_log");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["app_version"], "1.5.0");
    const auto stored = QBUserDefaults::standardUserDefaults().objectForKey("main.deviceInfoEvent");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["app_version"], "1.5.0");
}

TEST_F(AnalyticsManagerTest, PushTokensArePostedWhenTheyDifferFromTheLastOne)
{
    // Each step reports a token and expects the running count of posts. A token is compared only
    // with the last one, so returning to a after b posts again: counts go 1, 1, 2, 2, 3.
    const std::vector<unsigned char> a = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<unsigned char> b = {8, 7, 6, 5, 4, 3, 2, 1};
    const struct {
        const std::vector<unsigned char>* token;
        size_t postedAfter;
    } steps[] = {{&a, 1}, {&a, 1}, {&b, 2}, {&b, 2}, {&a, 3}};
    for (const auto& step : steps) {
        // Each report happens one second later, so repeated tokens differ only in time.
        testFacts.advance(1s);
        analytics->reportDeviceToken(*step.token);
        EXPECT_EQ(posted("lumiq1_device_tokens").size(), step.postedAfter);
    }
    // Bytes 1…8 are written as hex in groups of four bytes separated by a space: "01020304
    // 05060708".
    EXPECT_EQ(posted("lumiq1_device_tokens").back()["device_token"], "01020304 05060708");
}

// Each case sets the stored first-open and last-report dates, reports at t0 + sinceT0, and checks
// the hit and the stored dates. As the cases show, the label is the whole weeks since first open,
// and it is sent only when that count differs from the weeks at the last report. For example, at
// 15 days with a report at 8 days, 2 weeks differs from 1, so "2 weeks" is sent and the report
// date moves to 15 days.
TEST_F(AnalyticsManagerTest, RetentionIsReportedOncePerWeekOfUse)
{
    // Weeks are counted in the local zone, so UTC fixes the result.
    ScopedTimeZone zone("UTC");
    const Time t0 = UsageTestFacts::sampleTime();
    const double s0 = std::chrono::duration<double>(t0.time_since_epoch()).count();
    const double day = 86400;
    const std::optional<double> none;
    const struct {
        const char* name;
        std::optional<double> firstOpen;
        std::optional<double> lastReport;
        bool newInstallation;
        std::chrono::hours sinceT0;
        std::optional<std::string> label;  // the event's label, when one is sent
        std::optional<double> firstOpenAfter;
        std::optional<double> lastReportAfter;
    } cases[] = {
        {"a new installation starts counting", none, none, true, 0h, std::nullopt, s0, s0},
        {"a user from before the report is never counted", none, none, false, 0h, std::nullopt,
            AnalyticsManager::kOldUserMarker, none},
        {"and stays uncounted", AnalyticsManager::kOldUserMarker, none, true, 24h * 30, std::nullopt,
            AnalyticsManager::kOldUserMarker, none},
        {"the first week of use", s0, s0, false, 24h * 8, "1 weeks", s0, s0 + 8 * day},
        {"the same week again", s0, s0 + 8 * day, false, 24h * 10, std::nullopt, s0, s0 + 8 * day},
        {"two weeks", s0, s0 + 8 * day, false, 24h * 15, "2 weeks", s0, s0 + 15 * day},
        {"a week is seven whole days", s0, s0, false, 24h * 7 - 1h, std::nullopt, s0, s0},
        {"a missing report date counts from now", s0, none, false, 24h * 20, std::nullopt, s0, s0 + 20 * day},
        {"a reinstall keeps its first open", s0, s0, true, 24h * 22, "3 weeks", s0, s0 + 22 * day},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        auto& defaults = QBUserDefaults::standardUserDefaults();
        defaults.removeObjectForKey("main.firstAppOpenDate");
        defaults.removeObjectForKey("main.lastRetentionReportDate");
        if (example.firstOpen)
            defaults.setObject(*example.firstOpen, "main.firstAppOpenDate");
        if (example.lastReport)
            defaults.setObject(*example.lastReport, "main.lastRetentionReportDate");
        ASSERT_TRUE(defaults.synchronize());
        hits.clear();
        // A new manager per case, with its own fixed clock, reads the defaults set just above.
        AnalyticsManager manager(*kinesis, crashReporter, [&] { return t0 + example.sinceT0; });
        manager.reportRetention(example.newInstallation);

        if (example.label) {
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_EQ(hits[0]["category"], "Retention");
            EXPECT_EQ(hits[0]["action"], "Used");
            EXPECT_EQ(hits[0]["label"], *example.label);
            EXPECT_TRUE(hits[0]["value"].is_null());
        } else {
            EXPECT_TRUE(hits.empty());
        }
        // Written through to disk at once.
        QBUserDefaults stored(defaults.file());
        // Missing or non-numeric keys become nullopt, so an expected none means the key is absent.
        auto value = [&stored](const char* key) -> std::optional<double> {
            auto found = stored.objectForKey(key);
            return found && found->is_number() ? std::optional<double>(found->get<double>()) : std::nullopt;
        };
        EXPECT_EQ(value("main.firstAppOpenDate"), example.firstOpenAfter);
        EXPECT_EQ(value("main.lastRetentionReportDate"), example.lastReportAfter);
    }
}

// The stored version key decides the launch. With none, the first-open date is set to now; with an
// older version, the old-user marker is stored instead. In both cases the current version is
// stored and one "App Started" hit goes out.
TEST_F(AnalyticsManagerTest, ALaunchCountsAsANewInstallationOnlyWithoutAStoredVersion)
{
    const double s0 = std::chrono::duration<double>(UsageTestFacts::sampleTime().time_since_epoch()).count();
    const struct {
        const char* name;
        std::optional<std::string> storedVersion;
        double firstOpenAfter;
    } cases[] = {
        {"the first start of an installation starts counting", std::nullopt, s0},
        {"a start after an older version is a user from before the report", "1.3 (1.3.0)",
            AnalyticsManager::kOldUserMarker},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        auto& defaults = QBUserDefaults::standardUserDefaults();
        for (const char* key : {VelloraLaunchReports::kVersionKey, AnalyticsManager::kFirstAppOpenDateKey,
                 AnalyticsManager::kLastRetentionReportDateKey})
            defaults.removeObjectForKey(key);
        if (example.storedVersion)
            defaults.setObject(*example.storedVersion, VelloraLaunchReports::kVersionKey);
        hits.clear();

        VelloraLaunchReports::reportLaunch(*analytics, "1.4", "1.4.2");

        // Written through, for the next start to read.
        QBUserDefaults stored(defaults.file());
        // Version and build are stored as "1.4 (1.4.2)", the same form as the older version in the
        // second case.
        EXPECT_EQ(stored.stringForKey(VelloraLaunchReports::kVersionKey), "1.4 (1.4.2)");
        EXPECT_EQ(stored.doubleForKey(AnalyticsManager::kFirstAppOpenDateKey), example.firstOpenAfter);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0]["category"], "Global");
        EXPECT_EQ(hits[0]["action"], "App Started");
        EXPECT_TRUE(hits[0]["label"].is_null());
    }
}

// Weeks are counted by local calendar date and clock time, not in 168-hour units. A week is
// complete only at the same clock time seven days on, and the count is negative when to is
// earlier. For example, 01-08 12:00 to 01-01 12:01 is 0, because less than a full week lies
// between them.
TEST(AnalyticsManagerWeeksTest, WholeCalendarWeeksInTheLocalZone)
{
    const struct {
        const char* zone;
        const char* from;  // local "YYYY-MM-DD HH:MM"
        const char* to;
        long weeks;
    } cases[] = {
        {"UTC", "2024-01-01 12:00", "2024-01-01 18:00", 0},
        {"UTC", "2024-01-01 12:00", "2024-01-08 11:59", 0},
        {"UTC", "2024-01-01 12:00", "2024-01-08 12:00", 1},
        {"UTC", "2024-01-01 12:00", "2024-01-14 23:00", 1},
        {"UTC", "2024-01-01 12:00", "2024-01-15 12:00", 2},
        {"UTC", "2023-12-25 12:00", "2024-01-01 12:00", 1},
        {"UTC", "2024-01-08 12:00", "2024-01-01 12:00", -1},
        {"UTC", "2024-01-08 12:00", "2024-01-01 12:01", 0},
        // Across the spring change: 7 days at the same clock time are 167 hours.
        {"Europe/Berlin", "2024-03-25 12:00", "2024-04-01 12:00", 1},
        {"Europe/Berlin", "2024-03-25 12:00", "2024-04-01 11:30", 0},
        // Across the autumn change: 169 hours.
        {"Europe/Berlin", "2024-10-21 12:00", "2024-10-28 12:00", 1},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(std::string(example.zone) + " " + example.from + " → " + example.to);
        ScopedTimeZone zone(example.zone);
        auto parse = [](const char* text) {
            std::tm local {};
            // Reads year, month, day, hour and minute. The two lines below convert them to struct
            // tm's origins, year since 1900 and month from 0.
            std::sscanf(text, "%d-%d-%d %d:%d", &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour, &local.tm_min);
            local.tm_year -= 1900;
            local.tm_mon -= 1;
            // -1 lets mktime decide whether daylight saving applies at that local time in the
            // chosen zone.
            local.tm_isdst = -1;
            return std::chrono::system_clock::from_time_t(std::mktime(&local));
        };
        EXPECT_EQ(AnalyticsManager::weeksBetweenDate(parse(example.from), parse(example.to)), example.weeks);
    }
}

// Per case, a device with the given platform name and renderer replaces the current one, and the
// previous device is restored at the end. iPad, iPhone and iPod names are reported as they stand.
// The AppleTV name and the two other cases map to the fixed labels shown, where the llvmpipe
// renderer marks software rendering.
TEST(AnalyticsManagerDeviceTypeTest, DeviceTypeIsReportedOncePerInstallation)
{
    const struct {
        const char* platformName;
        const char* renderer;
        const char* label;
    } cases[] = {
        {"iPad99,1", "", "iPad99,1"},
        {"iPhone42,3", "", "iPhone42,3"},
        {"iPod77,1", "", "iPod77,1"},
        {"AppleTV9,1", "", "QBDeviceUnknownAppleTV"},
        {"ThinkPad X13", "llvmpipe (LLVM 15.0.6, 256 bits)", "QBDeviceLinuxSoftwareRenderer"},
        {"ThinkPad X13", "Mesa Intel(R) Xe Graphics", "QBDeviceLinux"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.platformName);
        QBScopedTestDirectories directories;
        QBDeviceFacts facts;
        facts.platformName = example.platformName;
        facts.glRenderer = example.renderer;
        facts.glMaxTextureSize = 4096;
        // The previous device is kept so the end of the case can put it back.
        auto previousDevice = QBDevice::replaceCurrentDevice(std::make_shared<QBDevice>(facts, false));
        QBGlobalState::setInstance(std::make_shared<VelloraState>());
        std::vector<json> hits;
        QBAnalyticsTracker::defaultTracker().setSink([&hits](const json& hit) { hits.push_back(hit); });
        auto loop = std::make_shared<VelloraManualMainLoop>();
        KinesisManager kinesis(std::make_shared<QBKinesisRecorder>(directories.root() / "kinesis",
                                   QBKinesisRecorderConfiguration {}),
            loop);
        VelloraCrashReporter crashReporter(directories.root() / "crash-report.json");
        AnalyticsManager manager(kinesis, crashReporter);

        manager.reportDeviceType();
        manager.reportDeviceType();
        // A later launch: the one-shot event is stored.
        QBGlobalState::setInstance(std::make_shared<VelloraState>());
        // A new VelloraState still yields no second hit, so the one-shot flag survives a fresh
        // session state.
        manager.reportDeviceType();

        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0]["category"], "Global");
        EXPECT_EQ(hits[0]["action"], "Device Type");
        EXPECT_EQ(hits[0]["label"], example.label);
        EXPECT_TRUE(hits[0]["value"].is_null());

        // Undone in each case so the next case starts from a clean device, sink and state.
        QBAnalyticsTracker::defaultTracker().setSink(nullptr);
        QBGlobalState::setInstance(nullptr);
        QBDevice::replaceCurrentDevice(previousDevice);
    }
}

// Twelve appends to one key keep only the last ten (3 to 12), joined by ",\n" inside angle
// brackets. JSON values are stored compactly serialized, and plain strings are stored as given.
TEST_F(AnalyticsManagerTest, CrashAnnotationsKeepTheLastTenObjectsPerKey)
{
    analytics->setCrashAssociatedObject("Smooth", "Current Tool");
    analytics->setCrashAssociatedObject(json {{"width", 1024}}, "Image");
    for (int i = 1; i <= 12; ++i)
        analytics->appendCrashAssociatedObject("step " + std::to_string(i), "Pre-Crash Events");

    std::string expected = "<";
    for (int i = 3; i <= 12; ++i)
        expected += (i > 3 ? ",\n" : "") + std::string("step ") + std::to_string(i);
    expected += ">";
    const auto values = analytics->crashAssociatedObjects();
    EXPECT_EQ(values.at("Pre-Crash Events"), expected);
    EXPECT_EQ(values.at("Current Tool"), "Smooth");
    EXPECT_EQ(values.at("Image"), R"({"width":1024})");

    // What a crash would leave on disk.
    std::ifstream file(crashReporter.reportFile());
    const json report = json::parse(file, nullptr, false);
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["annotations"]["Pre-Crash Events"], expected);
    EXPECT_EQ(report["annotations"]["Current Tool"], "Smooth");
    EXPECT_EQ(report["annotations"]["Image"], R"({"width":1024})");
}

}  // namespace
