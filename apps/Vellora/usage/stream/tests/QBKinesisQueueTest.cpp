// The recorder's disk queue: what is kept, for how long, how much, and what
// happens to a queue file that is not what the recorder wrote.
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "apps/Vellora/usage/stream/QBKinesisRecorder.h"
#include "apps/Vellora/usage/stream/testing/QBIdentityServiceStandIn.h"
#include "platform/network/testing/QBLoopbackResponder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

class QBKinesisQueueTest : public QBFileTest {
protected:
    std::filesystem::path queueDirectory() const { return scratch() / "kinesis"; }
    std::filesystem::path queueFile() const { return queueDirectory() / QBKinesisRecorder::kQueueFileName; }

    std::unique_ptr<QBKinesisRecorder> recorder(QBKinesisQueueLimits limits = {},
        QBKinesisRecorderConfiguration configuration = {}) const
    {
        return std::make_unique<QBKinesisRecorder>(queueDirectory(), configuration, limits);
    }

    static std::vector<std::string> queuedData(const QBKinesisRecorder& recorder)
    {
        std::vector<std::string> data;
        for (const auto& record : recorder.queuedRecords())
            data.push_back(record.data);
        return data;
    }

    void writeQueueFile(const std::string& bytes) const
    {
        std::filesystem::create_directories(queueDirectory());
        std::ofstream(queueFile(), std::ios::binary) << bytes;
    }
};

TEST_F(QBKinesisQueueTest, RecordsSurviveTheProcessInOrder)
{
    auto first = recorder();
    std::string error;
    ASSERT_TRUE(first->saveRecord(std::string("bytes\0with nul", 14), "lumiq1_usage", &error)) << error;
    ASSERT_TRUE(first->saveRecord("{\"b\":2}", "lumiq1_device_tokens", &error)) << error;
    const auto saved = first->queuedRecords();
    first.reset();

    const auto loaded = recorder()->queuedRecords();
    ASSERT_EQ(loaded.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded[i].id, saved[i].id);
        EXPECT_EQ(loaded[i].streamName, saved[i].streamName);
        EXPECT_EQ(loaded[i].partitionKey, saved[i].partitionKey);
        EXPECT_EQ(loaded[i].data, saved[i].data);
    }
    EXPECT_NE(saved[0].partitionKey, saved[1].partitionKey);

    // Records carry device identifiers: the file is for its owner only.
    struct stat info {};
    ASSERT_EQ(::stat(queueFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(QBKinesisQueueTest, AFullQueueDropsItsOldestRecordsAndSaysSo)
{
    const struct {
        const char* name;
        QBKinesisQueueLimits limits;
        std::vector<std::string> kept;
    } cases[] = {
        {"by count", {3, 1 << 20}, {"record-2", "record-3", "record-4"}},
        {"by size", {100, 20}, {"record-3", "record-4"}},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        std::filesystem::remove_all(queueDirectory());
        QBLogCapture log;
        auto queue = recorder(example.limits);
        std::string error;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(queue->saveRecord("record-" + std::to_string(i), "lumiq1_usage", &error)) << error;
        EXPECT_EQ(queuedData(*queue), example.kept);
        EXPECT_TRUE(log.contains(QBLogLevelWarning, "Usage record queue is full: dropped the 1 oldest record(s)"));
        queue.reset();
        EXPECT_EQ(queuedData(*recorder(example.limits)), example.kept);
    }

    // A queue left larger by a build with larger limits is cut on loading.
    std::filesystem::remove_all(queueDirectory());
    auto roomy = recorder({10, 1 << 20});
    std::string error;
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(roomy->saveRecord("record-" + std::to_string(i), "lumiq1_usage", &error));
    roomy.reset();
    QBLogCapture log;
    EXPECT_EQ(queuedData(*recorder({2, 1 << 20})), (std::vector<std::string> {"record-4", "record-5"}));
    EXPECT_TRUE(log.contains(QBLogLevelWarning, "dropped the 4 oldest record(s)"));
}

TEST_F(QBKinesisQueueTest, RefusesRecordsTheServiceWouldRefuse)
{
    const struct {
        const char* name;
        std::string data;
        std::string stream;
    } cases[] = {
        {"empty record", "", "lumiq1_usage"},
        {"record over 1 MiB", std::string((1 << 20) + 1, 'x'), "lumiq1_usage"},
        {"record over the queue's size", std::string(101, 'x'), "lumiq1_usage"},
        {"empty stream name", "{}", ""},
        {"stream name with a space", "{}", "lumiq1 usage"},
        {"stream name with a slash", "{}", "../lumiq1_usage"},
        {"stream name over 128 characters", "{}", std::string(129, 'a')},
    };
    auto queue = recorder({10, 100});
    std::string error;
    ASSERT_TRUE(queue->saveRecord("kept", "lumiq1.usage-2", &error)) << error;
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        error.clear();
        EXPECT_FALSE(queue->saveRecord(example.data, example.stream, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(queuedData(*queue), std::vector<std::string> {"kept"});
}

TEST_F(QBKinesisQueueTest, ADamagedQueueFileIsDiscardedWithAnError)
{
    const std::string valid = R"({"format":"vellora.kinesis-queue","version":1,"records":[)"
                              R"({"id":"A","stream":"lumiq1_usage","partitionKey":"P","data":"e30=","savedAt":1}]})";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
        {"cut short", valid.substr(0, valid.size() / 2)},
        {"a JSON list", "[1,2,3]"},
        {"another program's JSON", R"({"format":"something else","version":1,"records":[]})"},
        {"a later version", R"({"format":"vellora.kinesis-queue","version":2,"records":[]})"},
        {"records not a list", R"({"format":"vellora.kinesis-queue","version":1,"records":{}})"},
        {"a record without data",
            R"({"format":"vellora.kinesis-queue","version":1,"records":[{"id":"A","stream":"s","partitionKey":"P"}]})"},
        {"data that is not Base64",
            R"({"format":"vellora.kinesis-queue","version":1,"records":[{"id":"A","stream":"s","partitionKey":"P","data":"e3#="}]})"},
        {"a stream name that is not one",
            R"({"format":"vellora.kinesis-queue","version":1,"records":[{"id":"A","stream":"a b","partitionKey":"P","data":"e30="}]})"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        writeQueueFile(example.bytes);
        QBLogCapture log;
        auto queue = recorder();
        EXPECT_EQ(queue->queuedRecordCount(), 0u);
        EXPECT_TRUE(log.contains(QBLogLevelError, "is damaged and was discarded")) << example.name;
        EXPECT_FALSE(std::filesystem::exists(queueFile()));
        // The recorder goes on with a fresh queue.
        std::string error;
        EXPECT_TRUE(queue->saveRecord("{}", "lumiq1_usage", &error)) << error;
        EXPECT_EQ(recorder()->queuedRecordCount(), 1u);
    }

    // The same file, undamaged, loads.
    writeQueueFile(valid);
    QBLogCapture log;
    EXPECT_EQ(queuedData(*recorder()), std::vector<std::string> {"{}"});
    EXPECT_FALSE(log.containsAtLeast(QBLogLevelError));
}

// Without both a stream endpoint and an identity pool nothing is sent:
// records stay queued (bounded) and the services hear nothing.
TEST_F(QBKinesisQueueTest, SendsNothingUntilEndpointAndPoolAreConfigured)
{
    QBIdentityServiceStandIn identity;
    size_t streamRequests = 0;
    QBLoopbackResponder stream([&](const QBLoopbackRequest&) {
        ++streamRequests;
        return QBLoopbackReply::json(200, {{"FailedRecordCount", 0}, {"Records", nlohmann::json::array()}});
    });
    const struct {
        const char* name;
        bool endpoint;
        bool pool;
    } cases[] = {
        {"nothing configured", false, false},
        {"an endpoint without a pool", true, false},
        {"a pool without an endpoint", false, true},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        std::filesystem::remove_all(queueDirectory());
        QBKinesisRecorderConfiguration configuration;
        configuration.streamEndpoint = example.endpoint ? stream.url() : "";
        configuration.identityPoolId = example.pool ? QBIdentityServiceStandIn::kIdentityPoolId : "";
        configuration.identityEndpoint = identity.url();
        QBLogCapture log;
        auto queue = recorder({3, 1 << 20}, configuration);
        std::string error;
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(queue->saveRecord("{\"n\":" + std::to_string(i) + "}", "lumiq1_usage", &error));
        for (int round = 0; round < 2; ++round) {
            const auto submission = queue->submitAllRecords();
            EXPECT_TRUE(submission.success);
            EXPECT_FALSE(submission.sendingEnabled);
            EXPECT_EQ(submission.submitted, 0u);
            EXPECT_EQ(submission.remaining, 3u);
        }
        EXPECT_EQ(queue->queuedRecordCount(), 3u);
        EXPECT_FALSE(log.containsAtLeast(QBLogLevelError));
        size_t notes = 0;
        for (const auto& record : log.records())
            notes += record.message.find("Usage records stay on this machine") != std::string::npos;
        EXPECT_EQ(notes, 1u) << "said once, not at every submission";
    }
    EXPECT_EQ(streamRequests, 0u);
    EXPECT_EQ(identity.getIdCount() + identity.getCredentialsCount(), 0u);
}

TEST(QBKinesisRecorderConfigurationTest, RegionAndIdentityEndpointFollowThePool)
{
    const struct {
        const char* region;
        const char* pool;
        const char* identityEndpoint;
        const char* expectedRegion;
        const char* expectedIdentityEndpoint;
    } cases[] = {
        {"", "eu-west-1:7d3c8f52-1b0e-4c4a-9f6e-2a5d9b1c0e47", "", "eu-west-1",
            "https://cognito-identity.eu-west-1.amazonaws.com/"},
        {"us-east-1", "eu-west-1:7d3c8f52-1b0e-4c4a-9f6e-2a5d9b1c0e47", "", "us-east-1",
            "https://cognito-identity.eu-west-1.amazonaws.com/"},
        {"", "no-region-in-this-pool", "", "us-west-2", "https://cognito-identity.us-west-2.amazonaws.com/"},
        {"", "eu-west-1:x", "http://127.0.0.1:9/", "eu-west-1", "http://127.0.0.1:9/"},
    };
    for (const auto& example : cases) {
        QBKinesisRecorderConfiguration configuration;
        configuration.region = example.region;
        configuration.identityPoolId = example.pool;
        configuration.identityEndpoint = example.identityEndpoint;
        EXPECT_EQ(configuration.effectiveRegion(), example.expectedRegion) << example.pool;
        EXPECT_EQ(configuration.effectiveIdentityEndpoint(), example.expectedIdentityEndpoint) << example.pool;
    }
}

}  // namespace
