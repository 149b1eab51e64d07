/*
 * Builds signature version 4 for a request. canonicalHeaders lowercases, trims and merges the
 * headers into a sorted map, which both the canonical request and the signed-header list use, so
 * the two always name the same headers. canonicalRequest is hashed into stringToSign, and
 * signingKey derives a per-day key through chained HMACs. sign adds the date and token headers
 * first, so that they are part of what is signed, and appends Authorization last.
 */
#include "apps/Vellora/usage/stream/QBAWSSignatureV4.h"

#include "platform/network/QBNetworkEncoding.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <strings.h>

namespace QBAWSSignatureV4 {

namespace {

std::string lowercase(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7f.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Trimmed, with every run of spaces and tabs made one space.
std::string canonicalHeaderValue(const std::string& value)
{
    std::string result;
    bool pendingSpace = false;
    for (char c : value) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // Leading whitespace is dropped because the result is still empty, and trailing
            // whitespace is never emitted: "  a \t b  " gives "a b".
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace)
            result += ' ';
        pendingSpace = false;
        result += c;
    }
    return result;
}

// Header name → values in the order given; repeated names join with commas.
std::map<std::string, std::string> canonicalHeaders(const QBHTTPHeaders& headers)
{
    std::map<std::string, std::string> result;
    for (const auto& [name, value] : headers) {
        // Names are lowercased, so the map orders them by their lowercase form. Authorization is
        // left out so that a header from an earlier signing never signs itself.
        const std::string key = lowercase(name);
        if (key == "authorization")
            continue;
        auto [entry, inserted] = result.emplace(key, canonicalHeaderValue(value));
        if (!inserted)
            entry->second += "," + canonicalHeaderValue(value);
    }
    return result;
}

std::string canonicalQuery(const std::string& query)
{
    if (query.empty())
        return {};
    std::vector<std::pair<std::string, std::string>> parameters;
    size_t start = 0;
    // The "<=" lets the piece after the last '&' be read. A trailing "&" yields an empty piece
    // that is skipped, and the loop stops once start passes the end.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            parameters.emplace_back(pair.substr(0, equals),
                equals == std::string::npos ? std::string() : pair.substr(equals + 1));
        }
        start = end + 1;
    }
    // Sorted by key, then value: "b=2&a=1&a" gives "a=&a=1&b=2". Keys and values are neither
    // decoded nor re-encoded.
    std::sort(parameters.begin(), parameters.end());
    std::string result;
    for (const auto& [key, value] : parameters) {
        if (!result.empty())
            result += '&';
        result += key + "=" + value;
    }
    return result;
}

std::string formatUTC(std::chrono::system_clock::time_point time, const char* pattern)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc {};
    // gmtime_r gives UTC without the shared buffer of gmtime. 32 bytes hold the 16-character
    // timestamp.
    gmtime_r(&seconds, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, pattern, &utc);
    return buffer;
}

bool hasHeader(const QBHTTPHeaders& headers, const char* name)
{
    return std::any_of(headers.begin(), headers.end(),
        [name](const auto& header) { return strcasecmp(header.first.c_str(), name) == 0; });
}

}  // namespace

std::string amzDate(std::chrono::system_clock::time_point time)
{
    return formatUTC(time, "%Y%m%dT%H%M%SZ");
}

std::string dateStamp(std::chrono::system_clock::time_point time)
{
    return formatUTC(time, "%Y%m%d");
}

std::string signedHeaders(const Request& request)
{
    std::string result;
    for (const auto& [name, value] : canonicalHeaders(request.headers)) {
        if (!result.empty())
            result += ';';
        result += name;
    }
    return result;
}

std::string canonicalRequest(const Request& request)
{
    std::string text = request.method + "\n";
    // An empty path is signed as "/".
    text += QBNetworkEncoding::percentEncode(request.path.empty() ? "/" : request.path, true) + "\n";
    text += canonicalQuery(request.query) + "\n";
    for (const auto& [name, value] : canonicalHeaders(request.headers))
        text += name + ":" + value + "\n";
    // The blank line closes the header block. After it come the signed-header list and the hex
    // SHA-256 of the body, which is also computed for an empty body.
    text += "\n";
    text += signedHeaders(request) + "\n";
    text += QBNetworkEncoding::sha256Hex(request.body);
    return text;
}

std::string stringToSign(const std::string& canonicalRequest, const std::string& amzDate, const std::string& region,
    const std::string& service)
{
    // The first 8 characters of the timestamp are its date: "20150830T123600Z" gives the scope
    // "20150830/region/service/aws4_request".
    const std::string scope = amzDate.substr(0, 8) + "/" + region + "/" + service + "/aws4_request";
    return "AWS4-HMAC-SHA256\n" + amzDate + "\n" + scope + "\n" + QBNetworkEncoding::sha256Hex(canonicalRequest);
}

std::string signingKey(const std::string& secretAccessKey, const std::string& dateStamp, const std::string& region,
    const std::string& service)
{
    using QBNetworkEncoding::hmacSha256;
    // Each HMAC is keyed with the previous result, in the order date, region, service and the
    // fixed terminator. A key is therefore good for one day, region and service only.
    const std::string dateKey = hmacSha256("AWS4" + secretAccessKey, dateStamp);
    const std::string regionKey = hmacSha256(dateKey, region);
    const std::string serviceKey = hmacSha256(regionKey, service);
    return hmacSha256(serviceKey, "aws4_request");
}

void sign(Request& request, const QBAWSCredentials& credentials, const std::string& region, const std::string& service,
    std::chrono::system_clock::time_point now)
{
    // An Authorization from an earlier signing is removed, so signing again replaces it instead of
    // adding a second one.
    std::erase_if(request.headers, [](const auto& header) { return strcasecmp(header.first.c_str(), "Authorization") == 0; });
    std::string date;
    // An X-Amz-Date the caller set is reused, so that the signed date matches the one sent. If the
    // header repeats, the last one wins.
    for (const auto& [name, value] : request.headers)
        if (strcasecmp(name.c_str(), "X-Amz-Date") == 0)
            date = value;
    if (date.empty()) {
        date = amzDate(now);
        request.headers.emplace_back("X-Amz-Date", date);
    }
    // The token is added before canonicalRequest runs, so it is among the signed headers.
    if (!credentials.sessionToken.empty() && !hasHeader(request.headers, "X-Amz-Security-Token"))
        request.headers.emplace_back("X-Amz-Security-Token", credentials.sessionToken);

    const std::string toSign = stringToSign(canonicalRequest(request), date, region, service);
    // The date stamp is cut from the same date string, so the scope, the key and the Credential
    // field all agree.
    const std::string key = signingKey(credentials.secretAccessKey, date.substr(0, 8), region, service);
    const std::string signature = QBNetworkEncoding::hexLowercase(QBNetworkEncoding::hmacSha256(key, toSign));
    // signedHeaders skips Authorization, so appending it here leaves the signed list unchanged.
    request.headers.emplace_back("Authorization",
        "AWS4-HMAC-SHA256 Credential=" + credentials.accessKeyId + "/" + date.substr(0, 8) + "/" + region + "/" + service
            + "/aws4_request, SignedHeaders=" + signedHeaders(request) + ", Signature=" + signature);
}

}  // namespace QBAWSSignatureV4
