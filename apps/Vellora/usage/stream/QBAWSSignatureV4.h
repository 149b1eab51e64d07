#pragma once
// Request signing for the stream service's HTTP API ("AWS4-HMAC-SHA256",
// signature version 4): a canonical form of the request is hashed, and the
// hash is signed with a key derived from the secret, the date, the region
// and the service. Nothing here keeps or prints the secret.
#include "platform/network/QBHTTPClient.h"

#include <chrono>
#include <string>

// Temporary credentials as the identity service hands them out. They stay in
// memory: never logged, never written to the user defaults or to files.
struct QBAWSCredentials {
    std::string accessKeyId;
    std::string secretAccessKey;
    std::string sessionToken;  // empty for long-term keys
    std::chrono::system_clock::time_point expiration = std::chrono::system_clock::time_point::max();
};

namespace QBAWSSignatureV4 {

struct Request {
    std::string method;
    std::string path = "/";  // already normalised; each segment is percent-encoded once
    std::string query;       // "a=1&b=2" as sent, or empty
    QBHTTPHeaders headers;   // must include Host
    std::string body;
};

// "20150830T123600Z" and "20150830" for a moment (UTC).
std::string amzDate(std::chrono::system_clock::time_point time);
std::string dateStamp(std::chrono::system_clock::time_point time);

std::string canonicalRequest(const Request& request);
std::string signedHeaders(const Request& request);
std::string stringToSign(const std::string& canonicalRequest, const std::string& amzDate, const std::string& region,
    const std::string& service);
// The raw 32-byte key for one day, region and service.
std::string signingKey(const std::string& secretAccessKey, const std::string& dateStamp, const std::string& region,
    const std::string& service);

// Adds X-Amz-Date (unless present), X-Amz-Security-Token (when the
// credentials carry one and the request does not) and Authorization, all
// of them signed except Authorization itself.
void sign(Request& request, const QBAWSCredentials& credentials, const std::string& region, const std::string& service,
    std::chrono::system_clock::time_point now);

}  // namespace QBAWSSignatureV4
