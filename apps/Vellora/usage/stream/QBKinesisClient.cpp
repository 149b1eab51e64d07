/*
 * Sends one signed JSON request to the stream service and turns its answer into a call result. The
 * body is the JSON parameters, the X-Amz-Target header names the operation, and signature version
 * 4 signs the request for the endpoint's region under the service name "kinesis". call() reports
 * transport failures, service errors and unparsable answers through ok, statusCode, errorType and
 * error. putRecords() builds on it: it base64-encodes each record and maps the service's
 * per-record answer onto a list of stored flags.
 */
#include "apps/Vellora/usage/stream/QBKinesisClient.h"

#include "platform/network/QBNetworkEncoding.h"

QBKinesisClient::QBKinesisClient(QBKinesisEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

QBKinesisCallResult QBKinesisClient::call(const std::string& operation, const nlohmann::json& parameters,
    const QBAWSCredentials& credentials)
{
    QBKinesisCallResult result;
    const auto url = QBHTTPClient::parseURL(endpoint_.url);
    // A URL that does not parse leaves statusCode at 0, the same as when no HTTP answer arrived.
    if (!url) {
        result.error = "the stream endpoint is not an http or https URL";
        return result;
    }
    QBAWSSignatureV4::Request signable;
    signable.method = "POST";
    signable.path = url->path;
    signable.query = url->query;
    signable.headers = {
        {"Host", url->hostHeader},
        {"Content-Type", "application/x-amz-json-1.1"},
        {"X-Amz-Target", "Kinesis_20131202." + operation},
    };
    signable.body = parameters.dump();
    QBAWSSignatureV4::sign(signable, credentials, endpoint_.region, "kinesis", std::chrono::system_clock::now());

    QBHTTPRequest request;
    request.method = "POST";
    request.url = endpoint_.url;
    // Headers and body leave signable only after sign has run, so the request carries them exactly
    // as signed.
    request.headers = std::move(signable.headers);
    request.body = std::move(signable.body);
    request.connectTimeoutMilliseconds = endpoint_.connectTimeoutMilliseconds;
    request.timeoutMilliseconds = endpoint_.timeoutMilliseconds;
    request.caFile = endpoint_.caFile;
    const QBHTTPResponse response = QBHTTPClient::perform(request);
    result.statusCode = response.statusCode;
    if (!response.completed) {
        result.error = operation + ": " + response.error;
        return result;
    }
    // Some operations (CreateStream) answer success with an empty body.
    auto json = response.statusCode == 200 && response.body.empty() ? nlohmann::json::object()
                                                                     : nlohmann::json::parse(response.body, nullptr, false);
    // Parsing never throws here; a body that is not JSON becomes a discarded value, which fails
    // is_object below.
    if (response.statusCode != 200) {
        std::string message;
        if (json.is_object()) {
            if (json.contains("__type") && json["__type"].is_string()) {
                result.errorType = json["__type"].get<std::string>();
                // Only the text after the last '#' is kept: "prefix#ExpiredTokenException" becomes
                // "ExpiredTokenException", which is what callers compare against.
                const auto hash = result.errorType.rfind('#');
                if (hash != std::string::npos)
                    result.errorType = result.errorType.substr(hash + 1);
            }
            // If both keys are present, "Message" is read last and wins.
            for (const char* key : {"message", "Message"})
                if (json.contains(key) && json[key].is_string())
                    message = json[key].get<std::string>();
        }
        if (message.size() > 200)
            message = message.substr(0, 200) + "…";
        // For example "PutRecords: HTTP 400 ResourceNotFoundException: Stream usage not found",
        // with the message already cut to 200 bytes.
        result.error = operation + ": HTTP " + std::to_string(response.statusCode)
            + (result.errorType.empty() ? std::string() : " " + result.errorType)
            + (message.empty() ? std::string() : ": " + message);
        return result;
    }
    // A 200 answer that is not a JSON object fails with statusCode still 200.
    if (!json.is_object()) {
        result.error = operation + ": the answer is not a JSON object";
        return result;
    }
    result.ok = true;
    result.response = std::move(json);
    return result;
}

QBKinesisPutResult QBKinesisClient::putRecords(const std::string& streamName,
    const std::vector<QBKinesisPutEntry>& records, const QBAWSCredentials& credentials)
{
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& record : records)
        entries.push_back({{"Data", QBNetworkEncoding::base64Encode(record.data)}, {"PartitionKey", record.partitionKey}});
    QBKinesisPutResult result;
    result.call = call("PutRecords", {{"StreamName", streamName}, {"Records", std::move(entries)}}, credentials);
    if (!result.call.ok)
        return result;
    // The answer lists one entry per record, in order: a sequence number for
    // each stored one, an error code for each refused one. Anything else is
    // not an answer we can trust to drop records on.
    const auto& answer = result.call.response;
    const auto found = answer.find("Records");
    if (found == answer.end() || !found->is_array() || found->size() != records.size()) {
        // The whole call counts as failed and stored stays empty, so no record of the batch is
        // treated as delivered; statusCode keeps the 200 it arrived with, so callers do not take
        // this for an unreachable service.
        result.call.ok = false;
        result.call.error = "PutRecords: the answer does not list the records sent";
        return result;
    }
    for (const auto& entry : *found) {
        // An entry counts as stored only with a string SequenceNumber and no ErrorCode; anything
        // else leaves its record to be sent again.
        const bool stored = entry.is_object() && entry.contains("SequenceNumber") && entry["SequenceNumber"].is_string()
            && !entry.contains("ErrorCode");
        result.stored.push_back(stored);
    }
    return result;
}
