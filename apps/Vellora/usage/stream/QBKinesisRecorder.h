#pragma once
// Keeps records for the stream service on disk and submits them in batches.
//
// Every saved record is written to the queue file at once (atomically, the
// whole file), so records survive the application being killed. A
// submission sends what is queued, stream by stream, and removes only what
// the service confirmed; everything else stays for the next submission. The
// queue is bounded: when full, the oldest records are dropped (and the drop
// is logged), so an application that never reaches the service does not
// fill the disk.
//
// Nothing leaves the machine unless both a stream endpoint and an identity
// pool are configured; until then records only accumulate (bounded).
//
// Thread-safe: saves may come from one thread while a submission runs on
// another; submissions run one at a time.
#include "apps/Vellora/usage/stream/QBCognitoCredentialsProvider.h"
#include "apps/Vellora/usage/stream/QBKinesisClient.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct QBKinesisRecorderConfiguration {
    std::string streamEndpoint;    // http(s) URL of the stream service
    std::string region;            // empty: the identity pool's region, else us-west-2
    std::string identityPoolId;    // "<region>:<uuid>"
    std::string identityEndpoint;  // empty: the identity service of the pool's region
    std::string caFile;            // empty: the system's certificates
    long connectTimeoutMilliseconds = 10000;
    long timeoutMilliseconds = 30000;

    bool sendingEnabled() const { return !streamEndpoint.empty() && !identityPoolId.empty(); }
    std::string effectiveRegion() const;
    std::string effectiveIdentityEndpoint() const;
};

struct QBKinesisQueueLimits {
    size_t maxRecords = 500;
    size_t maxBytes = size_t(1) << 20;  // record data, summed
};

struct QBKinesisQueuedRecord {
    std::string id;
    std::string streamName;
    std::string partitionKey;
    std::string data;
    double savedAt = 0;  // seconds since 1970
};

struct QBKinesisSubmission {
    bool success = true;          // false when records that should have gone out are still queued
    bool sendingEnabled = false;
    size_t submitted = 0;
    size_t remaining = 0;
    std::string error;            // why, when !success; names no credential
};

class QBKinesisRecorder {
public:
    static constexpr const char* kQueueFileName = "queue.json";

    QBKinesisRecorder(std::filesystem::path directory, QBKinesisRecorderConfiguration configuration,
        QBKinesisQueueLimits limits = {});
    ~QBKinesisRecorder();
    QBKinesisRecorder(const QBKinesisRecorder&) = delete;
    QBKinesisRecorder& operator=(const QBKinesisRecorder&) = delete;

    // Stream names: 1–128 of [A-Za-z0-9_.-]. Records: 1 byte to 1 MiB.
    static bool isValidStreamName(const std::string& name);

    // Queues the record and writes the queue file. False (with a reason)
    // when the record is refused or could not be written to disk; a record
    // that could not be written stays queued in memory.
    bool saveRecord(const std::string& data, const std::string& streamName, std::string* error);

    // Sends everything queued; blocks for the network (call it on a worker).
    QBKinesisSubmission submitAllRecords();

    size_t queuedRecordCount() const;
    std::vector<QBKinesisQueuedRecord> queuedRecords() const;
    std::filesystem::path queueFile() const { return directory_ / kQueueFileName; }
    const QBKinesisRecorderConfiguration& configuration() const { return configuration_; }

private:
    void loadQueueLocked();
    bool writeQueueLocked(std::string* error);
    void enforceLimitsLocked();

    std::filesystem::path directory_;
    QBKinesisRecorderConfiguration configuration_;
    QBKinesisQueueLimits limits_;
    std::unique_ptr<QBCognitoCredentialsProvider> credentialsProvider_;

    mutable std::mutex queueMutex_;
    std::vector<QBKinesisQueuedRecord> queue_;
    size_t queuedBytes_ = 0;

    std::mutex submitMutex_;
    bool reportedSendingDisabled_ = false;
};
