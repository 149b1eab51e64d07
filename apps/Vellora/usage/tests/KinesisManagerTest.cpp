// Posting usage records through the manager: the 15-second submission timer
// on a hand-driven main loop, the records as they arrive in the stream
// service's stand-in (kinesalite on loopback), and failures.
#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/usage/AnalyticsManager.h"
#include "apps/Vellora/usage/KinesisManager.h"
#include "apps/Vellora/usage/VelloraCrashReporter.h"
#include "apps/Vellora/usage/VelloraUsage.h"
#include "apps/Vellora/usage/tests/UsageTestSupport.h"
#include "apps/Vellora/usage/stream/testing/QBIdentityServiceStandIn.h"
#include "apps/Vellora/usage/stream/testing/QBKinesaliteServer.h"
#include "platform/storage/QBUserDefaults.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

using nlohmann::json;
using Identity = QBIdentityServiceStandIn;

class KinesisManagerTest : public QBFileTest {
protected:
    void SetUp() override
    {
        QBFileTest::SetUp();
        std::string error;
        // The server is shared between tests, so its streams may already hold records written by
        // earlier tests.
        kinesalite = QBSharedKinesaliteServer(&error);
        ASSERT_NE(kinesalite, nullptr) << error;
        // Remembering each stream's latest position here lets arrived() return only records
        // written after this test began.
        for (const auto& stream : QBApplicationStreamNames()) {
            auto position = kinesalite->latestIterator(stream, &error);
            ASSERT_TRUE(position) << error;
            positions[stream] = *position;
        }
    }

    QBKinesisRecorderConfiguration configuration(const std::string& streamEndpoint) const
    {
        QBKinesisRecorderConfiguration result;
        result.streamEndpoint = streamEndpoint;
        result.identityPoolId = Identity::kIdentityPoolId;
        result.identityEndpoint = identity.url();
        result.connectTimeoutMilliseconds = 2000;
        result.timeoutMilliseconds = 2000;
        return result;
    }

    std::unique_ptr<KinesisManager> manager(const QBKinesisRecorderConfiguration& settings)
    {
        // The recorder's storage lives under this test's scratch directory.
        recorder = std::make_shared<QBKinesisRecorder>(scratch() / "kinesis", settings);
        // The manager runs its submission timer and cross-thread work on the manual loop, so
        // nothing fires until the test advances or runs it.
        return std::make_unique<KinesisManager>(recorder, loop);
    }

    // What arrived in a stream since the test began (or the last call), parsed.
    std::vector<json> arrived(const std::string& stream)
    {
        std::string error;
        std::vector<json> records;
        for (const auto& data : kinesalite->readRecords(stream, positions[stream], &error))
            records.push_back(json::parse(data, nullptr, false));
        EXPECT_TRUE(error.empty()) << error;
        return records;
    }

    QBKinesaliteServer* kinesalite = nullptr;
    std::map<std::string, std::string> positions;
    Identity identity;
    UsageTestFacts testFacts;
    std::shared_ptr<VelloraManualMainLoop> loop = std::make_shared<VelloraManualMainLoop>();
    std::shared_ptr<QBKinesisRecorder> recorder;
};

TEST_F(KinesisManagerTest, RecordsWaitFifteenSecondsAndGoOutTogether)
{
    auto kinesis = manager(configuration(kinesalite->url()));
    EXPECT_EQ(kinesis->submitInterval(), 15.0);
    EXPECT_EQ(loop->pendingTimerCount(), 0u);

    // The first report queues the record at once and arms a 15-second timer.
    kinesis->reportUsageEvent({{"event", "first"}});
    EXPECT_EQ(recorder->queuedRecordCount(), 1u) << "saved at once";
    EXPECT_EQ(loop->pendingTimerCount(), 1u);
    EXPECT_DOUBLE_EQ(loop->secondsUntilNextTimer(), 15.0);

    // At t=5 the second record joins the queue; the armed timer still fires at t=15, now 10
    // seconds away.
    loop->advance(5);
    kinesis->reportUsageEvent({{"event", "second"}});
    // The waiting timer is kept, not restarted.
    EXPECT_EQ(loop->pendingTimerCount(), 1u);
    EXPECT_DOUBLE_EQ(loop->secondsUntilNextTimer(), 10.0);

    // At t=14.5 nothing has gone out: both records are still queued and the stream is empty.
    loop->advance(9.5);
    kinesis->waitForSubmissions();
    EXPECT_EQ(recorder->queuedRecordCount(), 2u) << "nothing submitted before the interval";
    EXPECT_TRUE(arrived("lumiq1_usage").empty());

    // At t=15 the timer fires and both records leave in one submission, in the order they were
    // reported.
    loop->advance(0.5);
    kinesis->waitForSubmissions();
    EXPECT_EQ(recorder->queuedRecordCount(), 0u);
    const auto records = arrived("lumiq1_usage");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["event"], "first");
    EXPECT_EQ(records[1]["event"], "second");
    // Once the queue is sent, no timer stays armed until another record arrives.
    EXPECT_EQ(loop->pendingTimerCount(), 0u);
    // A single identity lookup served the whole submission.
    EXPECT_EQ(identity.getIdCount(), 1u);

    // The next record starts the next timer.
    kinesis->reportUsageEvent({{"event", "third"}});
    EXPECT_EQ(loop->pendingTimerCount(), 1u);
    EXPECT_DOUBLE_EQ(loop->secondsUntilNextTimer(), 15.0);
    loop->advance(15);
    kinesis->waitForSubmissions();
    ASSERT_EQ(arrived("lumiq1_usage").size(), 1u);
}

TEST_F(KinesisManagerTest, RecordsFromOtherThreadsAreSavedOnTheMainThread)
{
    auto kinesis = manager(configuration(kinesalite->url()));
    std::thread worker([&] {
        kinesis->reportUsageEvent({{"event", "from a worker"}});
        kinesis->reportDeviceToken({{"event", "device_tokens"}});
    });
    worker.join();
    // Reports from a worker thread are not saved there; they become two tasks on the main loop.
    EXPECT_EQ(recorder->queuedRecordCount(), 0u);
    EXPECT_EQ(loop->pendingTimerCount(), 0u);
    // Running the two tasks is what queues the records and arms the timer.
    EXPECT_EQ(loop->runPending(), 2u);
    EXPECT_EQ(recorder->queuedRecordCount(), 2u);
    EXPECT_EQ(loop->pendingTimerCount(), 1u);
    const auto queued = recorder->queuedRecords();
    // Each report kind goes to its own stream: usage events to the usage stream, tokens to the
    // device token stream.
    EXPECT_EQ(queued[0].streamName, "lumiq1_usage");
    EXPECT_EQ(queued[1].streamName, "lumiq1_device_tokens");
}

// The application's reports as they reach the streams.
TEST_F(KinesisManagerTest, ReportsArriveInTheirStreamsWithTheirFields)
{
    auto kinesis = manager(configuration(kinesalite->url()));
    // The reporters below rely on a global VelloraState instance for the length of the test.
    QBGlobalState::setInstance(std::make_shared<VelloraState>());
    VelloraCrashReporter crashReporter(scratch() / "crash-report.json");
    AnalyticsManager analytics(*kinesis, crashReporter, testFacts.clock());
    // Both reporters share the test clock, so advancing testFacts moves their time too.
    VelloraUsage usage([&](const json& record) { kinesis->reportUsageEvent(record); }, testFacts.clock());

    usage.reportEnteredForeground(true);
    // The foreground report generated the session that every following usage record must carry.
    const std::string session = *KinesisEventProducer::sessionId();
    usage.reportFeatureStarted("Whiten");
    // The 4500 ms between start and end arrives as usage_duration 4.5.
    testFacts.advance(std::chrono::milliseconds(4500));
    usage.reportFeatureEnded("Whiten", true);
    // 3000.2 by 1999.7 arrives as 3000 by 2000, so sizes are rounded to the nearest whole number,
    // not cut.
    usage.reportImageLoaded({3000.2, 1999.7}, "file:///home/user/Pictures/portrait.jpg");
    // Export method 4 is named "Flickr"; the exported record repeats the size of the last loaded
    // image.
    usage.reportImageExported(4);
    analytics.reportDeviceInfo();
    analytics.reportDeviceToken({0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f});
    // A single timer run sends the records of all three streams.
    loop->advance(15);
    kinesis->waitForSubmissions();
    // Cleared before any ASSERT can return early, so the global state does not outlive this test.
    QBGlobalState::setInstance(nullptr);

    const auto usageRecords = arrived("lumiq1_usage");
    ASSERT_EQ(usageRecords.size(), 5u);
    const json expected[] = {
        {{"event", "app_foreground"}, {"is_new_instance", true}},
        {{"event", "feature_started"}, {"feature_name", "Whiten"}},
        {{"event", "feature_ended"}, {"feature_name", "Whiten"}, {"accepted", true}, {"usage_duration", 4.5}},
        {{"event", "image_loaded"}, {"image_width", 3000}, {"image_height", 2000},
            {"image_id", "file:///home/user/Pictures/portrait.jpg"}},
        {{"event", "image_exported"}, {"image_width", 3000}, {"image_height", 2000}, {"exported_to", "Flickr"}},
    };
    for (size_t i = 0; i < usageRecords.size(); ++i) {
        const auto& record = usageRecords[i];
        SCOPED_TRACE(record.dump());
        for (const auto& [key, value] : expected[i].items())
            EXPECT_EQ(record[key], value) << key;
        EXPECT_EQ(record["version"], 1);
        EXPECT_EQ(record["session_id"], session);
        EXPECT_EQ(record["advertising_id"], "00000000-0000-0000-0000-000000000000");
        EXPECT_EQ(record["id_for_vendor"], "6F9619FF-8B86-4011-B42D-00C04FC964FF");
        EXPECT_TRUE(record["device_timestamp"].is_string());
    }

    const auto info = arrived("lumiq1_device_info_log");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0]["event"], "device_info_log");
    EXPECT_EQ(info[0]["device"], "QBDeviceLinuxSoftwareRenderer");
    EXPECT_EQ(info[0]["timezone"], "Europe/Vienna");
    EXPECT_TRUE(info[0]["purchase_receipt"].is_null());
    // Device info records carry no session at all.
    EXPECT_FALSE(info[0].contains("session_id"));

    const auto tokens = arrived("lumiq1_device_tokens");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0]["event"], "device_tokens");
    EXPECT_EQ(tokens[0]["device_token"], "0a1b2c3d 4e5f");
    // Token bytes arrive as hex in groups of four bytes, and without a session.
    EXPECT_FALSE(tokens[0].contains("session_id"));
}

TEST_F(KinesisManagerTest, FailuresAreLoggedAndTheApplicationGoesOn)
{
    QBLogCapture log;
    // The port refuses connections, so every PutRecords fails without needing a server.
    QBRefusingLoopbackPort refusing;
    auto kinesis = manager(configuration(refusing.url()));
    kinesis->reportUsageEvent({{"event", "kept"}});
    loop->advance(15);
    kinesis->waitForSubmissions();
    // The failure is logged with stream and operation, and the record stays queued for a later
    // attempt.
    EXPECT_TRUE(log.contains(QBLogLevelError, "Error submitting to Kinesis: lumiq1_usage: PutRecords"));
    EXPECT_EQ(recorder->queuedRecordCount(), 1u);

    // The next timer tries again.
    kinesis->reportUsageEvent({{"event", "also kept"}});
    // The new report arms a timer that will also retry the record still in the queue.
    EXPECT_EQ(loop->pendingTimerCount(), 1u);

    // A record the recorder refuses.
    kinesis->postData("", KinesisManager::kUsageStreamName);
    // Empty data is refused by the recorder and logged rather than queued.
    EXPECT_TRUE(log.contains(QBLogLevelError, "Error saving to Kinesis: "));
    kinesis->postJSON({{"event", "x"}}, "not a stream name");
    // Neither the empty data nor the unknown stream name was queued; the count is just the two
    // earlier records.
    EXPECT_EQ(recorder->queuedRecordCount(), 2u);

    // Text that is not UTF-8 (a file name in another encoding) is sent, not thrown on.
    kinesis->reportUsageEvent({{"image_id", std::string("file:///caf\xe9.jpg")}});
    EXPECT_EQ(recorder->queuedRecordCount(), 3u);

    for (const auto& record : log.records())
        for (const char* secret : {Identity::kSecretKey, Identity::kSessionToken, Identity::kAccessKeyId})
            EXPECT_EQ(record.line.find(secret), std::string::npos) << record.line;
}

TEST(KinesisManagerConfigurationTest, SettingsComeFromTheDefaultsAndTheEnvironmentWins)
{
    // Temporary directories that hold one plist per case.
    QBScopedTestDirectories directories;
    const struct {
        const char* name;
        std::map<std::string, std::string> defaults;
        std::map<std::string, std::string> environment;
        bool sending;
        const char* endpoint;
        const char* pool;
        const char* region;
    } cases[] = {
        {"nothing configured", {}, {}, false, "", "", "us-west-2"},
        {"the user defaults",
            {{"Lumiq.usage.endpoint", "https://kinesis.eu-west-1.amazonaws.com"},
                {"Lumiq.usage.identityPoolId", "eu-west-1:7d3c8f52-1b0e-4c4a-9f6e-2a5d9b1c0e47"}},
            {}, true, "https://kinesis.eu-west-1.amazonaws.com", "eu-west-1:7d3c8f52-1b0e-4c4a-9f6e-2a5d9b1c0e47",
            "eu-west-1"},
        {"the environment over the defaults",
            {{"Lumiq.usage.endpoint", "https://kinesis.eu-west-1.amazonaws.com"},
                {"Lumiq.usage.identityPoolId", "eu-west-1:7d3c8f52-1b0e-4c4a-9f6e-2a5d9b1c0e47"}},
            {{"VELLORA_USAGE_ENDPOINT", "http://127.0.0.1:4567/"}, {"VELLORA_USAGE_REGION", "us-east-2"}}, true,
            "http://127.0.0.1:4567/", "eu-west-1:7d3c8f52-1b0e-4c4a-9f6e-2a5d9b1c0e47", "us-east-2"},
        {"an endpoint without a pool", {}, {{"VELLORA_USAGE_ENDPOINT", "http://127.0.0.1:4567/"}}, false,
            "http://127.0.0.1:4567/", "", "us-west-2"},
        {"an endpoint that is no URL",
            {{"Lumiq.usage.endpoint", "kinesis.example"}, {"Lumiq.usage.identityPoolId", "us-west-2:x"}}, {}, false, "",
            "us-west-2:x", "us-west-2"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        // A separate file per case name keeps one case's defaults out of the next.
        QBUserDefaults defaults(directories.root() / (std::string(example.name) + ".plist"));
        for (const auto& [key, value] : example.defaults)
            defaults.setObject(value, key);
        // Stands in for getenv: a variable not in the case gives nullptr.
        auto environment = [&example](const char* variable) -> const char* {
            auto found = example.environment.find(variable);
            return found == example.environment.end() ? nullptr : found->second.c_str();
        };
        const auto configuration = KinesisManager::recorderConfiguration(defaults, environment);
        // Sending needs both a URL endpoint and an identity pool; an endpoint without a pool, or a
        // pool with a non-URL endpoint, leaves it off.
        EXPECT_EQ(configuration.sendingEnabled(), example.sending);
        // An endpoint that is not a URL is dropped to empty, while the pool from the same defaults
        // is kept.
        EXPECT_EQ(configuration.streamEndpoint, example.endpoint);
        EXPECT_EQ(configuration.identityPoolId, example.pool);
        // VELLORA_USAGE_REGION overrides the eu-west-1 the defaults give; us-west-2 is used when
        // nothing sets a region.
        EXPECT_EQ(configuration.effectiveRegion(), example.region);
    }
}

}  // namespace
