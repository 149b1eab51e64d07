/*
 * Runs one blocking HTTP exchange through libcurl's easy interface and splits http(s) URLs with
 * libcurl's URL parser. perform creates a handle and turns the request's headers into a curl list.
 * It sets protocol, timeout, TLS and proxy options, and routes the body and header callbacks into
 * a Transfer that points at the response being filled. writeBody enforces the size cap by refusing
 * data, and perform then reads Transfer::tooLarge to tell that case apart from other curl
 * failures. Both entry points call initializeCurlOnce first, so libcurl's global setup happens
 * before the first handle or URL object exists.
 */
#include "platform/network/QBHTTPClient.h"

#include "common/QBKit/base/QBApplicationIdentity.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <strings.h>

namespace {

// std::call_once runs the lambda once even when several threads arrive together; later calls
// return at once.
void initializeCurlOnce()
{
    // curl_global_init is not thread-safe on its own; every client path
    // starts here, before any worker makes a handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared by both callbacks for one exchange. body and headers point into the QBHTTPResponse that
// perform returns, limit is the request's maxResponseBytes, and tooLarge records that writeBody
// refused data.
struct Transfer {
    std::string* body;
    QBHTTPHeaders* headers;
    size_t limit;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    // The check runs before appending, so the body never grows past limit. For example, with limit
    // 16384 and 10000 bytes already held, an 8000-byte chunk (18000 in total) is refused whole
    // rather than cut short.
    if (transfer->body->size() + length > transfer->limit) {
        transfer->tooLarge = true;
        return 0;  // makes curl stop with CURLE_WRITE_ERROR
    }
    transfer->body->append(data, length);
    return length;
}

size_t writeHeader(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    // Trailing CR and LF are stripped first; the blank line that ends the head then has no colon
    // and is skipped.
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after "100 Continue"): only the final headers count.
        transfer->headers->clear();
        return length;
    }
    // The name is kept as sent and leading spaces and tabs are trimmed from the value, so
    // "X-Answer:  42" gives ("X-Answer", "42"); a value of only blanks becomes empty.
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        value = first == std::string::npos ? std::string() : value.substr(first);
        transfer->headers->emplace_back(line.substr(0, colon), value);
    }
    return length;
}

// These deleters let unique_ptr release libcurl objects on every return path of perform and
// parseURL.
struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlURLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// An absent or unreadable part comes back as an empty string, so callers treat missing and empty
// alike; curl's copy is freed once it has been copied.
std::string urlPart(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value)
        return {};
    std::string text = value;
    curl_free(value);
    return text;
}

}  // namespace

// Linear scan in received order, so with duplicate names the first one wins.
std::optional<std::string> QBHTTPResponse::headerValue(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return std::nullopt;
}

namespace QBHTTPClient {

std::optional<QBURLParts> parseURL(const std::string& url)
{
    initializeCurlOnce();
    std::unique_ptr<CURLU, CurlURLDeleter> handle(curl_url());
    // No flags are passed, so curl does not guess a scheme; input without one fails here or at the
    // scheme check below.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    QBURLParts parts;
    parts.scheme = urlPart(handle.get(), CURLUPART_SCHEME);
    // Lower-casing lets the comparison below accept a scheme written in any case, such as "HTTPS".
    std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(), ::tolower);
    if (parts.scheme != "http" && parts.scheme != "https")
        return std::nullopt;
    parts.host = urlPart(handle.get(), CURLUPART_HOST);
    if (parts.host.empty())
        return std::nullopt;
    const std::string port = urlPart(handle.get(), CURLUPART_PORT);  // empty when the URL names none
    parts.hostHeader = parts.host + (port.empty() ? std::string() : ":" + port);
    if (parts.host.size() > 1 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    parts.path = urlPart(handle.get(), CURLUPART_PATH);
    if (parts.path.empty())
        parts.path = "/";
    // Empty when the URL has no query.
    parts.query = urlPart(handle.get(), CURLUPART_QUERY);
    return parts;
}

// On any failure the response keeps completed false and carries an error.
QBHTTPResponse perform(const QBHTTPRequest& request)
{
    initializeCurlOnce();
    QBHTTPResponse response;
    std::unique_ptr<CURL, CurlHandleDeleter> handle(curl_easy_init());
    if (!handle) {
        response.error = "could not create an HTTP handle";
        return response;
    }
    CURL* curl = handle.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Transfer lives in this frame and is handed to both callbacks; its pointers into response
    // stay valid because response is returned only after curl_easy_perform finishes.
    Transfer transfer {&response.body, &response.headers, request.maxResponseBytes};

    std::unique_ptr<curl_slist, CurlListDeleter> headerList;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        // For a non-empty list curl_slist_append returns the same head it was given, or null with
        // the old list untouched. The old pointer is released before reset adopts the result,
        // because resetting without release would free the list being kept.
        curl_slist* extended = curl_slist_append(headerList.get(), line.c_str());
        if (!extended) {
            response.error = "out of memory for request headers";
            return response;
        }
        headerList.release();
        headerList.reset(extended);
    }
    // curl would otherwise add "Expect: 100-continue" to larger bodies and wait for it.
    headerList.reset(curl_slist_append(headerList.release(), "Expect:"));

    // curl writes its failure text into errorBuffer, which stays alive for the whole call.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Only http and https are spoken and redirects are not followed, so a 3xx answer reaches the
    // caller as an ordinary response.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Signals cannot interrupt name resolution on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMilliseconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMilliseconds);
    // Loopback never goes through a proxy, whatever the environment says.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // Peer certificate and host name checks are both on; caFile changes only which roots are
    // trusted.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, QBApplicationIdentity::kName);
    // headerList must outlive curl_easy_perform; it is freed only when perform returns.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // Any method other than GET sends the body through POSTFIELDS, which curl reads in place from
    // request.body. The explicit size lets bodies containing NUL bytes go out whole, and methods
    // other than POST replace the verb through CUSTOMREQUEST.
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        if (request.method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode result = curl_easy_perform(curl);
    // A refused body shows up as a write error, so tooLarge selects the size message; otherwise
    // curl's detailed text is preferred to the generic one. The body is cleared so a partial
    // download is never returned.
    if (result != CURLE_OK) {
        response.timedOut = result == CURLE_OPERATION_TIMEDOUT;
        if (transfer.tooLarge)
            response.error = "the response is larger than " + std::to_string(request.maxResponseBytes) + " bytes";
        else
            response.error = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
        response.body.clear();
        return response;
    }
    // A transfer curl reports as OK can still lack a status line, so status 0 counts as
    // incomplete; any real status, 4xx and 5xx included, counts as completed.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.statusCode);
    response.completed = response.statusCode != 0;
    if (!response.completed)
        response.error = "no HTTP status in the response";
    return response;
}

}  // namespace QBHTTPClient
