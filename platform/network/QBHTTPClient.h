#pragma once
// One HTTP exchange through libcurl, made synchronously on the calling thread
// (callers run it on a worker). Redirects are not followed and only http and
// https are spoken; every exchange is bounded by a connect timeout, an
// overall timeout and a maximum response size, so that a server that hangs
// or floods can never hold a worker for long.
#include <optional>
#include <string>
#include <utility>
#include <vector>

using QBHTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct QBHTTPRequest {
    std::string method = "GET";
    std::string url;
    QBHTTPHeaders headers;
    std::string body;
    long connectTimeoutMilliseconds = 10000;
    long timeoutMilliseconds = 30000;
    size_t maxResponseBytes = size_t(8) << 20;
    // Certificates to trust instead of the system's (a private test CA).
    std::string caFile;
};

struct QBHTTPResponse {
    // False when no complete HTTP response arrived (refused, timed out,
    // garbled, too large); error then says why.
    bool completed = false;
    bool timedOut = false;
    long statusCode = 0;
    QBHTTPHeaders headers;  // names as sent by the server
    std::string body;
    std::string error;

    std::optional<std::string> headerValue(const std::string& name) const;  // case-insensitive
};

// The pieces of an http(s) URL that request signing needs.
struct QBURLParts {
    std::string scheme;     // lower case
    std::string host;       // without brackets or port
    std::string hostHeader; // the Host header value: host, plus ":port" when the URL names a port
    std::string path;       // "/" when empty
    std::string query;      // without '?'
};

namespace QBHTTPClient {

QBHTTPResponse perform(const QBHTTPRequest& request);

// Nothing for anything that is not an absolute http or https URL.
std::optional<QBURLParts> parseURL(const std::string& url);

}  // namespace QBHTTPClient
