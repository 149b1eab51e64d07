#pragma once
// The stream service's JSON API ("Kinesis_20131202.<Operation>" over HTTP
// POST, signed with signature version 4). PutRecords is what the recorder
// needs; call() serves the rest (tests create streams and read them back).
#include "apps/Vellora/usage/stream/QBAWSSignatureV4.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

struct QBKinesisEndpoint {
    std::string url;     // "https://kinesis.us-west-2.amazonaws.com/" or a loopback server
    std::string region;
    long connectTimeoutMilliseconds = 10000;
    long timeoutMilliseconds = 30000;
    std::string caFile;
};

struct QBKinesisCallResult {
    bool ok = false;
    long statusCode = 0;      // 0 when no HTTP answer arrived
    std::string errorType;    // the service's "__type" ("ResourceNotFoundException"), when it gave one
    std::string error;        // readable reason when !ok; never holds credentials
    nlohmann::json response;  // the parsed answer when ok
};

struct QBKinesisPutEntry {
    std::string data;          // raw bytes
    std::string partitionKey;
};

struct QBKinesisPutResult {
    QBKinesisCallResult call;
    // Per record, in request order: true when the service stored it. Empty
    // when the call as a whole failed.
    std::vector<bool> stored;
};

class QBKinesisClient {
public:
    explicit QBKinesisClient(QBKinesisEndpoint endpoint);

    const QBKinesisEndpoint& endpoint() const { return endpoint_; }

    QBKinesisCallResult call(const std::string& operation, const nlohmann::json& parameters,
        const QBAWSCredentials& credentials);

    // At most 500 records and 5 MiB a call (the service's limits; the caller splits).
    QBKinesisPutResult putRecords(const std::string& streamName, const std::vector<QBKinesisPutEntry>& records,
        const QBAWSCredentials& credentials);

    static constexpr size_t kMaxRecordsPerPut = 500;
    static constexpr size_t kMaxBytesPerPut = size_t(5) << 20;
    static constexpr size_t kMaxRecordBytes = size_t(1) << 20;

private:
    QBKinesisEndpoint endpoint_;
};
