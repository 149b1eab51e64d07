/*
 * Builds QBError values and turns network failures into errors a user can read. fromCurlCode wraps
 * a libcurl result as a URL-loading error and keeps the raw CURLcode as its underlying error.
 * translateNetworkError takes a URL-loading code, mapping HTTP-client codes through the same curl
 * table first. It then gets a localized title, description and small code from textForNetworkError
 * and nests the incoming error beneath them.
 */
#include "common/QBExport/QBError.h"

#include "common/QBExport/QBExportStrings.h"

#include <curl/curl.h>

namespace {

struct NetworkErrorText {
    const char* title;
    const char* description;
    long code;
};

// Every literal stays inside QBExportLocalizedString so that the string
// table's template picks it up.
NetworkErrorText textForNetworkError(long urlCode)
{
    // Unlisted codes, kQBURLErrorUnknown among them, fall to the generic "Network Error" with code
    // 1. The three transport failures give 0, and a bad server response gives 2.
    switch (urlCode) {
    case kQBURLErrorNotConnectedToInternet:
        return {QBExportLocalizedString("No Network Available"),
            QBExportLocalizedString(
                "No internet connection is available. Please connect to the internet and try again"),
            0};
    case kQBURLErrorCannotConnectToHost:
        return {QBExportLocalizedString("Cannot Connect to Server"),
            QBExportLocalizedString("The server cannot be reached. Please try again later."), 0};
    case kQBURLErrorTimedOut:
        return {QBExportLocalizedString("Connection Timed Out"),
            QBExportLocalizedString("Connection to server timed out. Please try again later."), 0};
    case kQBURLErrorBadServerResponse:
        return {QBExportLocalizedString("Server Error"),
            QBExportLocalizedString("Server returned an invalid response. Please try again later."), 2};
    default:
        return {QBExportLocalizedString("Network Error"),
            QBExportLocalizedString("A network error has occurred. Please try again later."), 1};
    }
}

long urlCodeForCurlCode(int curlCode)
{
    // Several CURLcodes share one URL code. Both resolution failures read as no internet. An error
    // status, a non-HTTP reply and an empty reply all read as a bad server response.
    switch (curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kQBURLErrorNotConnectedToInternet;
    case CURLE_COULDNT_CONNECT:
        return kQBURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return kQBURLErrorTimedOut;
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
        return kQBURLErrorBadServerResponse;
    default:
        return kQBURLErrorUnknown;
    }
}

}  // namespace

QBError QBError::errorWithTitle(const std::optional<std::string>& title, const std::string& description, long code,
    std::shared_ptr<const QBError> underlying)
{
    return errorWithDomain(kQBGlobalErrorDomain, title, description, code, std::move(underlying));
}

QBError QBError::errorWithDomain(const std::string& domain, const std::optional<std::string>& title,
    const std::string& description, long code, std::shared_ptr<const QBError> underlying)
{
    QBError error;
    error.domain = domain;
    error.code = code;
    error.title = title;
    error.localizedDescription = description;
    error.underlyingError = std::move(underlying);
    return error;
}

QBError QBError::fromCurlCode(int curlCode, std::string message)
{
    // An empty message is replaced by libcurl's own text for the code, so the description is never
    // blank.
    if (message.empty())
        message = curl_easy_strerror(static_cast<CURLcode>(curlCode));
    auto transport = std::make_shared<const QBError>(
        errorWithDomain(kQBHTTPClientErrorDomain, std::nullopt, message, curlCode));
    // Example: CURLE_OPERATION_TIMEDOUT gives a URL-loading error with code -1001. Beneath it sits
    // an HTTP-client-domain error holding the CURLcode itself.
    return errorWithDomain(kQBURLErrorDomain, std::nullopt, message, urlCodeForCurlCode(curlCode), std::move(transport));
}

bool QBError::isNetworkError(const QBError& error)
{
    return error.domain == kQBURLErrorDomain || error.domain == kQBHTTPClientErrorDomain
        || error.domain == kQBNetworkErrorDomain;
}

QBError QBError::translateNetworkError(const QBError& error)
{
    if (!isNetworkError(error))
        return error;
    // The HTTP client numbers its failures with libcurl's codes: read them
    // as what they mean for a transfer. Other network errors use the
    // URL-loading numbers.
    const long urlCode = error.domain == kQBHTTPClientErrorDomain ? urlCodeForCurlCode(static_cast<int>(error.code))
                                                                   : error.code;
    // Example: an HTTP-client error holding CURLE_COULDNT_CONNECT maps to -1004 and so to "Cannot
    // Connect to Server" with code 0. A "com.quenby.network" error's code is used as it stands.
    const NetworkErrorText text = textForNetworkError(urlCode);
    // The incoming error is copied into the shared underlying error, so the original domain and
    // code stay available beneath the readable one.
    return errorWithTitle(std::string(text.title), text.description, text.code, std::make_shared<const QBError>(error));
}
