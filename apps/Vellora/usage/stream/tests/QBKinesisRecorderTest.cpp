// The recorder against the stream service's stand-in (kinesalite on
// loopback) and a loopback identity service: what reaches the streams, what
// stays queued when a service fails, and where the credentials may go.
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "apps/Vellora/usage/stream/QBAWSSignatureV4.h"
#include "apps/Vellora/usage/stream/QBKinesisRecorder.h"
#include "platform/network/QBNetworkEncoding.h"
#include "apps/Vellora/usage/stream/testing/QBIdentityServiceStandIn.h"
#include "apps/Vellora/usage/stream/testing/QBKinesaliteServer.h"
#include "platform/storage/QBUserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using Identity = QBIdentityServiceStandIn;

// Each test gets QBFileTest's scratch directory, the server from QBSharedKinesaliteServer, and its
// own default-mode Identity whose URL configuration() uses.
class QBKinesisRecorderTest : public QBFileTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the scratch directory exists before any recorder is made.
        QBFileTest::SetUp();
        std::string error;
        // Held as a raw pointer and never deleted here, so the fixture does not own the server.
        kinesalite = QBSharedKinesaliteServer(&error);
        // A fatal assertion here stops the test before any case runs against a null server, and
        // prints the start error.
        ASSERT_NE(kinesalite, nullptr) << error;
    }

    // Builds settings for one stream endpoint, with the fixture's identity service and pool. The
    // short timeouts (2000 ms to connect, 1000 ms in all) keep the hanging-service cases brief.
    // Tests that need another identity service overwrite identityEndpoint afterwards.
    QBKinesisRecorderConfiguration configuration(const std::string& streamEndpoint) const
    {
        QBKinesisRecorderConfiguration result;
        result.streamEndpoint = streamEndpoint;
        result.identityPoolId = Identity::kIdentityPoolId;
        result.identityEndpoint = identity.url();
        result.connectTimeoutMilliseconds = 2000;
        result.timeoutMilliseconds = 1000;
        return result;
    }

    // Every recorder made through recorder() uses this directory, so a recorder made later loads
    // what an earlier one left queued.
    std::filesystem::path queueDirectory() const { return scratch() / "kinesis"; }

    // Limits are default-constructed unless a test passes its own.
    std::unique_ptr<QBKinesisRecorder> recorder(const QBKinesisRecorderConfiguration& configuration,
        QBKinesisQueueLimits limits = {}) const
    {
        return std::make_unique<QBKinesisRecorder>(queueDirectory(), configuration, limits);
    }

    // Taken before anything is saved, so a later read returns only records delivered after this
    // point. On failure the test is marked failed and an empty position is returned.
    std::string iterator(const std::string& stream)
    {
        std::string error;
        auto result = kinesalite->latestIterator(stream, &error);
        EXPECT_TRUE(result) << error;
        return result.value_or("");
    }

    // The position is passed by reference and advanced by the read, so a second call returns only
    // records that arrived since the first.
    std::vector<std::string> recordsAfter(const std::string& stream, std::string& position)
    {
        std::string error;
        auto records = kinesalite->readRecords(stream, position, &error);
        EXPECT_TRUE(error.empty()) << error;
        return records;
    }

    // Fails the test with the recorder's own error text when a record cannot be queued.
    static void save(QBKinesisRecorder& recorder, const std::string& data, const std::string& stream)
    {
        std::string error;
        ASSERT_TRUE(recorder.saveRecord(data, stream, &error)) << error;
    }

    QBKinesaliteServer* kinesalite = nullptr;
    Identity identity;
};

// Records are saved over two recorder lifetimes and delivered in one submission. Each stream must
// receive its own records in save order, even when saves to different streams are interleaved.
TEST_F(QBKinesisRecorderTest, DeliversEveryQueuedRecordToItsStream)
{
    std::map<std::string, std::string> positions;
    // Positions for every application stream are taken first, so the checks below see only this
    // test's records.
    for (const auto& stream : QBApplicationStreamNames())
        positions[stream] = iterator(stream);

    // The first recorder only queues four records across three streams and is destroyed without
    // submitting.
    auto first = recorder(configuration(kinesalite->url()));
    save(*first, R"({"event":"feature_started","n":1})", "lumiq1_usage");
    save(*first, R"({"event":"device_info_log"})", "lumiq1_device_info_log");
    save(*first, R"({"event":"feature_ended","n":2})", "lumiq1_usage");
    save(*first, R"({"event":"device_tokens"})", "lumiq1_device_tokens");
    first.reset();

    // Saved records are on disk: a recorder made later (the next start) sends them.
    auto second = recorder(configuration(kinesalite->url()));
    // All four records come back from disk when the second recorder is constructed.
    ASSERT_EQ(second->queuedRecordCount(), 4u);
    save(*second, R"({"event":"undo_pressed","n":3})", "lumiq1_usage");
    const auto submission = second->submitAllRecords();
    EXPECT_TRUE(submission.success) << submission.error;
    EXPECT_TRUE(submission.sendingEnabled);
    // 5 = the 4 loaded from disk + the 1 saved after loading.
    EXPECT_EQ(submission.submitted, 5u);
    EXPECT_EQ(submission.remaining, 0u);

    // The interleaved saves to other streams must not disturb order: n 1, 2, 3 arrive in save
    // order.
    EXPECT_EQ(recordsAfter("lumiq1_usage", positions["lumiq1_usage"]),
        (std::vector<std::string> {R"({"event":"feature_started","n":1})", R"({"event":"feature_ended","n":2})",
            R"({"event":"undo_pressed","n":3})"}));
    EXPECT_EQ(recordsAfter("lumiq1_device_info_log", positions["lumiq1_device_info_log"]),
        std::vector<std::string> {R"({"event":"device_info_log"})"});
    EXPECT_EQ(recordsAfter("lumiq1_device_tokens", positions["lumiq1_device_tokens"]),
        std::vector<std::string> {R"({"event":"device_tokens"})"});

    // Submitted records are gone from the disk as well.
    EXPECT_EQ(recorder(configuration(kinesalite->url()))->queuedRecordCount(), 0u);
    // A second submission has nothing to send.
    EXPECT_EQ(second->submitAllRecords().submitted, 0u);
    // The earlier read advanced the position, so an empty result means nothing was sent twice.
    EXPECT_TRUE(recordsAfter("lumiq1_usage", positions["lumiq1_usage"]).empty());
}

// The queue file is written by hand in the recorder's on-disk format: format name, version 1, and
// records carrying id, stream, partition key, base64 data and save time. 501 records is one more
// than a single call carries, so at least two calls are needed. Partition keys cycle through seven
// values (i % 7).
TEST_F(QBKinesisRecorderTest, SplitsLargeQueuesIntoSeveralCalls)
{
    // A queue left by a long time offline; one call carries at most 500 records.
    nlohmann::json records = nlohmann::json::array();
    for (int i = 0; i < 501; ++i)
        records.push_back({{"id", "id-" + std::to_string(i)}, {"stream", "lumiq1_usage"},
            {"partitionKey", "key-" + std::to_string(i % 7)},
            {"data", QBNetworkEncoding::base64Encode("{\"n\":" + std::to_string(i) + "}")}, {"savedAt", 1.0}});
    // The directory must exist before the stream opens the file; ofstream does not create
    // directories.
    std::filesystem::create_directories(queueDirectory());
    const std::string document =
        nlohmann::json {{"format", "vellora.kinesis-queue"}, {"version", 1}, {"records", records}}.dump();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the recorder below reads it at construction.
    std::ofstream(queueDirectory() / QBKinesisRecorder::kQueueFileName) << document;

    std::string position = iterator("lumiq1_usage");
    // Passes its own limits: 2000 and size_t(4) << 20 = 4194304 bytes.
    auto queue = recorder(configuration(kinesalite->url()), {2000, size_t(4) << 20});
    ASSERT_EQ(queue->queuedRecordCount(), 501u);
    const auto submission = queue->submitAllRecords();
    EXPECT_TRUE(submission.success) << submission.error;
    EXPECT_EQ(submission.submitted, 501u);
    const auto delivered = recordsAfter("lumiq1_usage", position);
    ASSERT_EQ(delivered.size(), 501u);
    // Spot-checks indices 0, 100, …, 500. Order must hold across the boundary between calls, and
    // the data arrives decoded from the base64 in the file.
    for (size_t i = 0; i < delivered.size(); i += 100)
        EXPECT_EQ(delivered[i], "{\"n\":" + std::to_string(i) + "}");
    EXPECT_EQ(delivered.back(), "{\"n\":500}");
}

// Two save-and-submit rounds per case. Credentials still valid are reused, so only one fetch
// happens; credentials that come back already expired are fetched again for the second round,
// giving two fetches.
TEST_F(QBKinesisRecorderTest, AsksForCredentialsOnlyWhenTheHeldOnesRunOut)
{
    const struct {
        const char* name;
        Identity::Mode mode;
        size_t credentialFetches;
    } cases[] = {
        {"credentials valid for an hour are reused", Identity::Mode::Normal, 1},
        {"expired credentials are fetched again", Identity::Mode::ExpiredCredentials, 2},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        // A fresh service per case, so its request counters start at zero.
        Identity service;
        service.setMode(example.mode);
        auto settings = configuration(kinesalite->url());
        settings.identityEndpoint = service.url();
        auto queue = recorder(settings);
        for (int round = 0; round < 2; ++round) {
            save(*queue, "{\"round\":" + std::to_string(round) + "}", "lumiq1_usage");
            EXPECT_TRUE(queue->submitAllRecords().success);
        }
        // The identity itself is asked for once per process.
        EXPECT_EQ(service.getIdCount(), 1u);
        EXPECT_EQ(service.getCredentialsCount(), example.credentialFetches);
    }
}

// Every way the services can fail leaves the records queued, on disk, with
// a reason; the next submission to a working service delivers them.
TEST_F(QBKinesisRecorderTest, KeepsRecordsWhenAServiceFails)
{
    // Each responder fails differently: a refused connection, no answer at all (ended by the
    // configured timeout), non-HTTP bytes, an HTML body, JSON without Records, a Records list of
    // one entry when two records were sent, and an HTTP 500 error. Each case pairs one of these
    // with an identity mode.
    QBRefusingLoopbackPort refusing;
    QBLoopbackResponder hanging([](const QBLoopbackRequest&) { return QBLoopbackReply::hang(); });
    QBLoopbackResponder garbage([](const QBLoopbackRequest&) { return QBLoopbackReply::garbage("SSH-2.0-OpenSSH_9.2\r\n"); });
    QBLoopbackResponder notJSON([](const QBLoopbackRequest&) { return QBLoopbackReply::text(200, "<html>hello</html>"); });
    QBLoopbackResponder noRecords([](const QBLoopbackRequest&) { return QBLoopbackReply::json(200, {{"FailedRecordCount", 0}}); });
    QBLoopbackResponder tooFewRecords([](const QBLoopbackRequest&) {
        return QBLoopbackReply::json(200, {{"FailedRecordCount", 0}, {"Records", {{{"SequenceNumber", "1"}, {"ShardId", "s"}}}}});
    });
    QBLoopbackResponder serverError([](const QBLoopbackRequest&) {
        return QBLoopbackReply::json(500, {{"__type", "InternalFailure"}, {"message", "try later"}});
    });

    // reason is matched as a substring of the error. Identity failures use the working kinesalite
    // endpoint, so only the identity step can fail. The missing-stream case uses a stream name
    // that was never created.
    const struct {
        const char* name;
        std::string streamEndpoint;
        Identity::Mode identityMode;
        std::string stream;
        const char* reason;  // part of the error
    } cases[] = {
        {"the stream endpoint refuses connections", refusing.url(), Identity::Mode::Normal, "lumiq1_usage", "PutRecords"},
        {"the stream endpoint never answers", hanging.url(), Identity::Mode::Normal, "lumiq1_usage", "PutRecords"},
        {"the stream endpoint answers garbage", garbage.url(), Identity::Mode::Normal, "lumiq1_usage", "PutRecords"},
        {"the stream endpoint answers something not JSON", notJSON.url(), Identity::Mode::Normal, "lumiq1_usage",
            "not a JSON object"},
        {"the answer lists no records", noRecords.url(), Identity::Mode::Normal, "lumiq1_usage", "does not list"},
        {"the answer lists fewer records than sent", tooFewRecords.url(), Identity::Mode::Normal, "lumiq1_usage",
            "does not list"},
        {"the stream service fails", serverError.url(), Identity::Mode::Normal, "lumiq1_usage", "HTTP 500 InternalFailure"},
        {"the stream does not exist", kinesalite->url(), Identity::Mode::Normal, "lumiq1_missing",
            "ResourceNotFoundException"},
        {"the identity pool is unknown", kinesalite->url(), Identity::Mode::Refuse, "lumiq1_usage",
            "HTTP 400 ResourceNotFoundException"},
        {"the identity service answers garbage", kinesalite->url(), Identity::Mode::Garbage, "lumiq1_usage", "GetId"},
        {"the identity service answers something not JSON", kinesalite->url(), Identity::Mode::NotJSON, "lumiq1_usage",
            "holds no identity"},
        {"the identity service never answers", kinesalite->url(), Identity::Mode::Hang, "lumiq1_usage", "GetId"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        // Clearing the queue makes each case start empty. Without it, the previous case's two
        // records would add up and remaining would read 4.
        std::filesystem::remove_all(queueDirectory());
        Identity service;
        service.setMode(example.identityMode);
        auto settings = configuration(example.streamEndpoint);
        settings.identityEndpoint = service.url();
        auto queue = recorder(settings);
        // Two records are saved so that the "fewer records than sent" answer, which lists one, is
        // a partial answer.
        save(*queue, "{\"kept\":1}", example.stream);
        save(*queue, "{\"kept\":2}", example.stream);

        const auto submission = queue->submitAllRecords();
        EXPECT_FALSE(submission.success);
        EXPECT_EQ(submission.submitted, 0u);
        // No failure delivers anything: both records stay counted as remaining.
        EXPECT_EQ(submission.remaining, 2u);
        EXPECT_NE(submission.error.find(example.reason), std::string::npos) << submission.error;
        // Destroying and reloading proves the records were kept on disk, not only in memory, and
        // kept in save order.
        queue.reset();

        auto reloaded = recorder(settings);
        const auto kept = reloaded->queuedRecords();
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0].data, "{\"kept\":1}");
        EXPECT_EQ(kept[1].data, "{\"kept\":2}");
    }

    // What a failure kept goes out with the next working submission.
    std::filesystem::remove_all(queueDirectory());
    // The refusing port and the fixture's normal identity leave one record on disk; a new recorder
    // on kinesalite must deliver it without saving it again.
    std::string position = iterator("lumiq1_usage");
    auto failing = recorder(configuration(refusing.url()));
    save(*failing, "{\"late\":true}", "lumiq1_usage");
    EXPECT_FALSE(failing->submitAllRecords().success);
    failing.reset();
    auto working = recorder(configuration(kinesalite->url()));
    const auto retried = working->submitAllRecords();
    EXPECT_TRUE(retried.success) << retried.error;
    EXPECT_EQ(recordsAfter("lumiq1_usage", position), std::vector<std::string> {"{\"late\":true}"});
}

// One submission of three records gets a per-record refusal for the middle one. FailedRecordCount
// is always 1, and the answer lists one entry per record sent, so only the refusal itself can
// cause the failure.
TEST_F(QBKinesisRecorderTest, SignsRequestsWithTheIdentityCredentialsAndKeepsWhatWasRefused)
{
    // A stream service that stores every record but the second.
    QBLoopbackResponder service([](const QBLoopbackRequest& request) {
        const auto body = request.json();
        nlohmann::json records = nlohmann::json::array();
        for (size_t i = 0; i < body["Records"].size(); ++i) {
            if (i == 1)
                records.push_back({{"ErrorCode", "ProvisionedThroughputExceededException"}, {"ErrorMessage", "slow down"}});
            else
                records.push_back({{"SequenceNumber", std::to_string(100 + i)}, {"ShardId", "shardId-000000000000"}});
        }
        return QBLoopbackReply::json(200, {{"FailedRecordCount", 1}, {"Records", records}});
    });
    auto queue = recorder(configuration(service.url()));
    save(*queue, "first", "lumiq1_usage");
    save(*queue, "second", "lumiq1_usage");
    save(*queue, "third", "lumiq1_usage");
    const auto submission = queue->submitAllRecords();
    // A partial refusal counts as failure, yet the two accepted records are counted as submitted
    // and leave the queue.
    EXPECT_FALSE(submission.success);
    EXPECT_EQ(submission.submitted, 2u);
    EXPECT_NE(submission.error.find("refused 1 of 3"), std::string::npos) << submission.error;
    const auto kept = queue->queuedRecords();
    ASSERT_EQ(kept.size(), 1u);
    // Only the refused record stays queued.
    EXPECT_EQ(kept[0].data, "second");

    // Exactly one request: the refusal is not retried within the same submission.
    ASSERT_EQ(service.requestCount(), 1u);
    const auto request = service.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("X-Amz-Target"), "Kinesis_20131202.PutRecords");
    EXPECT_EQ(request.header("Content-Type"), "application/x-amz-json-1.1");
    // The session token from the identity service's credentials travels in this header.
    EXPECT_EQ(request.header("X-Amz-Security-Token"), Identity::kSessionToken);
    const auto body = request.json();
    EXPECT_EQ(body["StreamName"], "lumiq1_usage");
    ASSERT_EQ(body["Records"].size(), 3u);
    const char* sent[] = {"first", "second", "third"};
    for (size_t i = 0; i < 3; ++i) {
        // Data must decode to the saved text exactly, and every record must carry a partition key.
        EXPECT_EQ(QBNetworkEncoding::base64Decode(body["Records"][i]["Data"].get<std::string>()), sent[i]);
        EXPECT_FALSE(body["Records"][i]["PartitionKey"].get<std::string>().empty());
    }

    // The signature covers exactly what arrived: signing the received
    // request again with the same key gives the same header. (The signing
    // itself is checked against published examples elsewhere.)
    const std::string authorization = request.header("Authorization").value_or("");
    const std::string date = request.header("X-Amz-Date").value_or("");
    // SigV4 dates have the form YYYYMMDD'T'HHMMSS'Z', which is 16 characters. The first 8 are the
    // day used in the credential scope below.
    ASSERT_EQ(date.size(), 16u);
    // rfind(prefix, 0) == 0 is a starts-with test. Region us-west-2 and service kinesis are part
    // of the expected scope.
    EXPECT_EQ(authorization.rfind(std::string("AWS4-HMAC-SHA256 Credential=") + Identity::kAccessKeyId + "/"
                      + date.substr(0, 8) + "/us-west-2/kinesis/aws4_request, ",
                  0),
        0u)
        << authorization;
    QBAWSSignatureV4::Request received;
    received.method = request.method;
    received.path = request.target;
    // 14 is the length of "SignedHeaders="; the list ends at the next comma.
    std::string signedHeaders = authorization.substr(authorization.find("SignedHeaders=") + 14);
    signedHeaders = signedHeaders.substr(0, signedHeaders.find(','));
    // These five lower-case names, sorted, are the only headers the signature covers.
    EXPECT_EQ(signedHeaders, "content-type;host;x-amz-date;x-amz-security-token;x-amz-target");
    std::stringstream names(signedHeaders);
    // Rebuilds the headers in signed order, with the values that actually arrived.
    for (std::string name; std::getline(names, name, ';');)
        received.headers.emplace_back(name, request.header(name).value_or(""));
    received.body = request.body;
    QBAWSCredentials credentials {Identity::kAccessKeyId, Identity::kSecretKey, Identity::kSessionToken};
    QBAWSSignatureV4::sign(received, credentials, "us-west-2", "kinesis", std::chrono::system_clock::now());
    // The test expects sign to append its Authorization header last, and that header must equal
    // the one received.
    EXPECT_EQ(received.headers.back().second, authorization);
}

// A kinesalite is started with a locally made key and certificate, holding only lumiq1_usage.
// Without caFile the TLS connection is refused and the record stays queued. A second recorder that
// trusts the certificate file then delivers that same queued record.
TEST_F(QBKinesisRecorderTest, SpeaksHTTPSAndTrustsOnlyTheConfiguredCertificates)
{
    const auto certificates = scratch() / "tls";
    std::string error;
    ASSERT_TRUE(QBCreateLoopbackCertificate(certificates, &error)) << error;
    QBKinesaliteServer secure;
    ASSERT_TRUE(secure.start(&error, {(certificates / "key.pem").string(), (certificates / "certificate.pem").string()}))
        << error;
    ASSERT_TRUE(secure.createStreams({"lumiq1_usage"}, &error)) << error;
    auto position = secure.latestIterator("lumiq1_usage", &error);
    ASSERT_TRUE(position) << error;

    // The system's certificates do not vouch for the test certificate.
    auto untrusting = recorder(configuration(secure.url()));
    save(*untrusting, "{\"secure\":true}", "lumiq1_usage");
    const auto refused = untrusting->submitAllRecords();
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.remaining, 1u);
    untrusting.reset();

    auto settings = configuration(secure.url());
    settings.caFile = (certificates / "certificate.pem").string();
    // The recorder is a temporary that lives only to the end of this statement. It submits the
    // record the untrusting recorder left on disk.
    const auto delivered = recorder(settings)->submitAllRecords();
    EXPECT_TRUE(delivered.success) << delivered.error;
    EXPECT_EQ(secure.readRecords("lumiq1_usage", *position, &error), std::vector<std::string> {"{\"secure\":true}"});
}

std::string fileText(const std::filesystem::path& path)
{
    // Binary mode reads the bytes unchanged, so a secret is found even in files that are not text.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The capture starts before any recorder exists, so every log line of the three runs below is
// seen.
TEST_F(QBKinesisRecorderTest, CredentialsNeverReachLogsOrFiles)
{
    QBLogCapture log;
    QBLoopbackResponder expired([](const QBLoopbackRequest&) {
        return QBLoopbackReply::json(400, {{"__type", "ExpiredTokenException"}, {"message", "The security token has expired"}});
    });
    // A delivery, a refusal that names the credentials' fate, and an identity
    // failure whose message quotes the pool.
    auto working = recorder(configuration(kinesalite->url()));
    save(*working, "{\"ok\":1}", "lumiq1_usage");
    const auto delivered = working->submitAllRecords();
    EXPECT_TRUE(delivered.success) << delivered.error;
    working.reset();

    // Sends to a service that answers HTTP 400 ExpiredTokenException, so the error mentions the
    // credentials having expired.
    auto refused = recorder(configuration(expired.url()));
    save(*refused, "{\"ok\":2}", "lumiq1_usage");
    const auto refusal = refused->submitAllRecords();
    EXPECT_FALSE(refusal.success);
    refused.reset();

    // The refused recorder left {"ok":2} on disk, so this recorder has a record to submit and must
    // contact the now-refusing identity service.
    identity.setMode(Identity::Mode::Refuse);
    auto unknown = recorder(configuration(kinesalite->url()));
    const auto identityFailure = unknown->submitAllRecords();
    EXPECT_FALSE(identityFailure.success);
    unknown.reset();
    // Flushed so anything held in user defaults is on disk for the file scan below.
    QBUserDefaults::standardUserDefaults().synchronize();

    // The identity id is checked alongside the key, secret and token.
    const std::vector<std::string> secrets = {Identity::kSecretKey, Identity::kSessionToken, Identity::kAccessKeyId,
        Identity::kIdentityId};
    for (const auto& secret : secrets) {
        for (const std::string& text : {refusal.error, identityFailure.error})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        for (const auto& record : log.records())
            EXPECT_EQ(record.line.find(secret), std::string::npos) << record.line;
        // Scans every regular file under the directory root, including the queue files and the
        // defaults file.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directories.root())) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(fileText(entry.path()).find(secret), std::string::npos) << entry.path();
            }
        }
    }
}

}  // namespace
