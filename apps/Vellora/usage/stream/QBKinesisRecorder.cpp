/*
 * Keeps a bounded queue of records in memory, mirrors it in a JSON file in the recorder's
 * directory, and sends it to the stream service with PutRecords. The constructor loads the file.
 * saveRecord appends a record, trims the oldest records past the limits and rewrites the whole
 * file. submitAllRecords copies the queue, sends the copy stream by stream in batches, then
 * removes by id only the records the service confirmed. queueMutex_ guards queue_ and
 * queuedBytes_, which stays equal to the summed data sizes; submitMutex_ lets one submission run
 * at a time while saves continue.
 */
#include "apps/Vellora/usage/stream/QBKinesisRecorder.h"

#include "common/QBKit/base/QBLogger.h"
#include "platform/network/QBNetworkEncoding.h"
#include "platform/storage/QBAtomicFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

namespace {

// Load accepts only a file whose format and version match these exactly; anything else discards
// the whole file.
constexpr const char* kQueueFormat = "vellora.kinesis-queue";
constexpr int kQueueVersion = 1;
// The queue file holds at most the bounded queue; anything far larger is not ours.
constexpr size_t kMaxQueueFileBytes = size_t(64) << 20;

double secondsSince1970()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Service error types that mean the keys were refused; a batch failing with one of them makes the
// submission drop the cached keys, so the next fetch gets new ones.
bool isCredentialError(const std::string& type)
{
    static const std::set<std::string> types = {"ExpiredTokenException", "UnrecognizedClientException",
        "InvalidSignatureException", "IncompleteSignatureException", "AccessDeniedException",
        "MissingAuthenticationTokenException"};
    return types.count(type) != 0;
}

}  // namespace

// An explicit region wins; otherwise the pool identifier's prefix ("eu-central-1:…" gives
// "eu-central-1"), and with neither, us-west-2.
std::string QBKinesisRecorderConfiguration::effectiveRegion() const
{
    if (!region.empty())
        return region;
    const std::string poolRegion = QBCognitoCredentialsProvider::regionOfIdentityPool(identityPoolId);
    return poolRegion.empty() ? std::string("us-west-2") : poolRegion;
}

// An explicit identity endpoint wins; otherwise the default for the pool's region, or for
// effectiveRegion() when the pool identifier has no region.
std::string QBKinesisRecorderConfiguration::effectiveIdentityEndpoint() const
{
    if (!identityEndpoint.empty())
        return identityEndpoint;
    const std::string poolRegion = QBCognitoCredentialsProvider::regionOfIdentityPool(identityPoolId);
    return QBCognitoCredentialsProvider::defaultEndpointForRegion(poolRegion.empty() ? effectiveRegion() : poolRegion);
}

QBKinesisRecorder::QBKinesisRecorder(std::filesystem::path directory, QBKinesisRecorderConfiguration configuration,
    QBKinesisQueueLimits limits)
    : directory_(std::move(directory)), configuration_(std::move(configuration)), limits_(limits)
{
    // The provider exists only when sending is enabled; submitAllRecords checks sendingEnabled()
    // before it dereferences credentialsProvider_.
    if (configuration_.sendingEnabled()) {
        QBCognitoConfiguration identity;
        identity.endpoint = configuration_.effectiveIdentityEndpoint();
        identity.identityPoolId = configuration_.identityPoolId;
        identity.connectTimeoutMilliseconds = configuration_.connectTimeoutMilliseconds;
        identity.timeoutMilliseconds = configuration_.timeoutMilliseconds;
        identity.caFile = configuration_.caFile;
        credentialsProvider_ = std::make_unique<QBCognitoCredentialsProvider>(std::move(identity));
    }
    // loadQueueLocked expects queueMutex_ to be held, even though no other thread can see the
    // object yet.
    std::lock_guard lock(queueMutex_);
    loadQueueLocked();
}

QBKinesisRecorder::~QBKinesisRecorder() = default;

bool QBKinesisRecorder::isValidStreamName(const std::string& name)
{
    // For example "usage.events-1" passes; "usage events" (with a space) or a 129-character name
    // does not.
    if (name.empty() || name.size() > 128)
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    });
}

void QBKinesisRecorder::loadQueueLocked()
{
    queue_.clear();
    queuedBytes_ = 0;
    const auto path = queueFile();
    std::error_code exists;
    // A missing file, or one whose existence cannot be checked, gives an empty queue without any
    // log.
    if (!std::filesystem::exists(path, exists))
        return;

    // Damage anywhere discards everything: records already parsed are cleared too and the file is
    // deleted, so a later save starts a fresh file.
    auto discard = [&](const std::string& reason) {
        QBLogError("Usage record queue %s is damaged and was discarded: %s", path.c_str(), reason.c_str());
        queue_.clear();
        queuedBytes_ = 0;
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    };

    std::string readError;
    const auto bytes = QBAtomicFile::read(path, kMaxQueueFileBytes, &readError);
    if (!bytes)
        return discard(readError.empty() ? std::string("unreadable") : readError);
    const auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return discard("not a JSON object");
    if (json.value("format", std::string()) != kQueueFormat)
        return discard("not a record queue");
    if (!json.contains("version") || !json["version"].is_number_integer() || json["version"].get<int>() != kQueueVersion)
        return discard("unknown version");
    if (!json.contains("records") || !json["records"].is_array())
        return discard("no list of records");

    for (const auto& entry : json["records"]) {
        auto text = [&entry](const char* key) -> std::optional<std::string> {
            if (!entry.is_object() || !entry.contains(key) || !entry[key].is_string())
                return std::nullopt;
            return entry[key].get<std::string>();
        };
        const auto id = text("id");
        const auto stream = text("stream");
        const auto partitionKey = text("partitionKey");
        const auto data = text("data");
        // Each record must meet the stream-name rule saveRecord applies and carry a non-empty
        // partition key.
        if (!id || !stream || !partitionKey || !data || !isValidStreamName(*stream) || partitionKey->empty())
            return discard("a record lacks its fields");
        auto decoded = QBNetworkEncoding::base64Decode(*data);
        // Decoded data must be 1 byte to 1 MiB, the same bounds saveRecord enforces.
        if (!decoded || decoded->empty() || decoded->size() > QBKinesisClient::kMaxRecordBytes)
            return discard("a record's data is not valid");
        QBKinesisQueuedRecord record;
        record.id = *id;
        record.streamName = *stream;
        record.partitionKey = *partitionKey;
        record.data = std::move(*decoded);
        // A missing or non-numeric savedAt loads as 0 instead of discarding the file.
        record.savedAt = entry.contains("savedAt") && entry["savedAt"].is_number() ? entry["savedAt"].get<double>() : 0.0;
        queuedBytes_ += record.data.size();
        queue_.push_back(std::move(record));
    }
    // The limits may be smaller than when the file was written; the file is rewritten only if
    // enforcing them dropped records.
    const size_t before = queue_.size();
    enforceLimitsLocked();
    if (queue_.size() != before)
        writeQueueLocked(nullptr);
}

// Drops from the front, which holds the oldest records, until both the count and the summed data
// bytes are within limits. With the default 500 records, saving a 501st drops the first. With
// maxBytes at 1 MiB, adding a 300 KiB record to 900 KiB already queued drops old records until at
// most 1 MiB remains.
void QBKinesisRecorder::enforceLimitsLocked()
{
    size_t dropped = 0;
    while (!queue_.empty() && (queue_.size() > limits_.maxRecords || queuedBytes_ > limits_.maxBytes)) {
        queuedBytes_ -= queue_.front().data.size();
        queue_.erase(queue_.begin());
        ++dropped;
    }
    if (dropped > 0)
        QBLogWarning("Usage record queue is full: dropped the %zu oldest record(s)", dropped);
}

bool QBKinesisRecorder::writeQueueLocked(std::string* error)
{
    // The whole queue is written each time, with data base64-encoded and savedAt kept, in the
    // shape loadQueueLocked checks.
    nlohmann::json records = nlohmann::json::array();
    for (const auto& record : queue_)
        records.push_back({{"id", record.id}, {"stream", record.streamName}, {"partitionKey", record.partitionKey},
            {"data", QBNetworkEncoding::base64Encode(record.data)}, {"savedAt", record.savedAt}});
    const nlohmann::json document = {{"format", kQueueFormat}, {"version", kQueueVersion}, {"records", std::move(records)}};
    const std::string text = document.dump();
    std::error_code directoryError;
    // A failure here is ignored; only the write's own failure is reported.
    std::filesystem::create_directories(directory_, directoryError);
    std::string writeError;
    if (!QBAtomicFile::write(queueFile(), text.data(), text.size(), &writeError)) {
        if (error)
            *error = "the record queue could not be written: " + writeError;
        return false;
    }
    return true;
}

bool QBKinesisRecorder::saveRecord(const std::string& data, const std::string& streamName, std::string* error)
{
    // Validation runs before the lock is taken, so refused records never touch the queue or the
    // file.
    if (!isValidStreamName(streamName)) {
        if (error)
            *error = "invalid stream name \"" + streamName + "\"";
        return false;
    }
    // The upper bound is the smaller of 1 MiB and limits_.maxBytes, so a record that passes can
    // never be dropped by the byte limit on its own. With maxBytes at 1000, the message reads "1
    // byte to 1000 bytes, not 2048".
    if (data.empty() || data.size() > QBKinesisClient::kMaxRecordBytes || data.size() > limits_.maxBytes) {
        if (error)
            *error = "a record must hold 1 byte to " + std::to_string(std::min(QBKinesisClient::kMaxRecordBytes, limits_.maxBytes))
                + " bytes, not " + std::to_string(data.size());
        return false;
    }
    std::lock_guard lock(queueMutex_);
    QBKinesisQueuedRecord record;
    // The random id is how submitAllRecords later finds this record again to remove it.
    record.id = QBNetworkEncoding::randomUUID();
    record.streamName = streamName;
    // Random keys spread the records over the stream's shards.
    record.partitionKey = QBNetworkEncoding::randomUUID();
    record.data = data;
    record.savedAt = secondsSince1970();
    queuedBytes_ += record.data.size();
    queue_.push_back(std::move(record));
    enforceLimitsLocked();
    // If the write fails, the record stays in queue_, and the next successful write of the queue
    // carries it to disk.
    return writeQueueLocked(error);
}

size_t QBKinesisRecorder::queuedRecordCount() const
{
    std::lock_guard lock(queueMutex_);
    return queue_.size();
}

std::vector<QBKinesisQueuedRecord> QBKinesisRecorder::queuedRecords() const
{
    std::lock_guard lock(queueMutex_);
    return queue_;
}

QBKinesisSubmission QBKinesisRecorder::submitAllRecords()
{
    std::lock_guard submitLock(submitMutex_);
    QBKinesisSubmission submission;
    submission.sendingEnabled = configuration_.sendingEnabled();

    // Sending works on this copy; records saved during the network calls stay queued for the next
    // submission.
    std::vector<QBKinesisQueuedRecord> snapshot = queuedRecords();
    if (!submission.sendingEnabled) {
        // Logged once per recorder, and only once a record is waiting; success stays true.
        if (!reportedSendingDisabled_ && !snapshot.empty()) {
            reportedSendingDisabled_ = true;
            QBLogInfo("Usage records stay on this machine: no stream endpoint or identity pool is configured");
        }
        submission.remaining = snapshot.size();
        return submission;
    }
    if (snapshot.empty())
        return submission;

    std::vector<std::string> errors;
    std::set<std::string> storedIds;
    std::string credentialError;
    // Without credentials nothing is sent and every record stays queued.
    const auto credentials = credentialsProvider_->credentials(&credentialError);
    if (!credentials) {
        errors.push_back("no credentials: " + credentialError);
    } else {
        QBKinesisEndpoint endpoint;
        endpoint.url = configuration_.streamEndpoint;
        endpoint.region = configuration_.effectiveRegion();
        endpoint.connectTimeoutMilliseconds = configuration_.connectTimeoutMilliseconds;
        endpoint.timeoutMilliseconds = configuration_.timeoutMilliseconds;
        endpoint.caFile = configuration_.caFile;
        QBKinesisClient client(endpoint);

        // Streams in the order their oldest record was saved, records in saved order.
        std::vector<std::string> streams;
        // The map orders streams by name, so the streams vector keeps first-seen order. The map's
        // pointers point into snapshot, which outlives them.
        std::map<std::string, std::vector<const QBKinesisQueuedRecord*>> byStream;
        for (const auto& record : snapshot) {
            if (!byStream.count(record.streamName))
                streams.push_back(record.streamName);
            byStream[record.streamName].push_back(&record);
        }
        bool unreachable = false;
        for (const auto& stream : streams) {
            const auto& records = byStream[stream];
            size_t start = 0;
            while (start < records.size() && !unreachable) {
                std::vector<QBKinesisPutEntry> batch;
                size_t bytes = 0;
                size_t end = start;
                // A batch ends at 500 records, or when adding the next record would pass 5 MiB
                // counting data plus partition key; the first record always goes in. For example,
                // 1 MiB records with non-empty keys go four to a batch, because five times (1 MiB
                // + key) exceeds 5 MiB.
                while (end < records.size() && batch.size() < QBKinesisClient::kMaxRecordsPerPut) {
                    const size_t size = records[end]->data.size() + records[end]->partitionKey.size();
                    if (!batch.empty() && bytes + size > QBKinesisClient::kMaxBytesPerPut)
                        break;
                    batch.push_back({records[end]->data, records[end]->partitionKey});
                    bytes += size;
                    ++end;
                }
                const auto result = client.putRecords(stream, batch, *credentials);
                // A failed call leaves this stream's remaining records unsent; the loop then moves
                // on to the next stream unless there was no HTTP answer.
                if (!result.call.ok) {
                    errors.push_back(stream + ": " + result.call.error);
                    if (isCredentialError(result.call.errorType))
                        credentialsProvider_->invalidateCredentials();
                    // Without an HTTP answer the other streams would only wait
                    // out the same failure.
                    unreachable = result.call.statusCode == 0;
                    break;
                }
                size_t refused = 0;
                // stored has one entry per batch record, in order, so index i maps to
                // records[start + i]; refused records stay queued.
                for (size_t i = 0; i < result.stored.size(); ++i) {
                    if (result.stored[i])
                        storedIds.insert(records[start + i]->id);
                    else
                        ++refused;
                }
                if (refused > 0)
                    errors.push_back(stream + ": the service refused " + std::to_string(refused) + " of "
                        + std::to_string(batch.size()) + " records");
                start = end;
            }
            if (unreachable)
                break;
        }
    }

    {
        // Removal is by id, so records saved meanwhile stay, and records dropped by the limits
        // meanwhile are simply absent.
        std::lock_guard lock(queueMutex_);
        if (!storedIds.empty()) {
            std::erase_if(queue_, [&](const QBKinesisQueuedRecord& record) {
                if (!storedIds.count(record.id))
                    return false;
                queuedBytes_ -= record.data.size();
                return true;
            });
            std::string writeError;
            // The file is rewritten only when something was removed; a write failure fails the
            // submission even though the records were delivered.
            if (!writeQueueLocked(&writeError))
                errors.push_back(writeError);
        }
        // remaining counts the whole queue now, including records saved during the send.
        submission.remaining = queue_.size();
    }
    submission.submitted = storedIds.size();
    // Errors are joined with "; ", for example "usage: the service refused 2 of 10 records;
    // metrics: PutRecords: HTTP 400 …".
    if (!errors.empty()) {
        submission.success = false;
        for (const auto& error : errors)
            submission.error += (submission.error.empty() ? "" : "; ") + error;
    }
    return submission;
}
