#pragma once
// An error as the export kit passes it around: a domain, a code, the
// user-facing title and description, and the error it was made from.
//
// Network failures arrive in three domains: the URL-loading domain (what a
// transport failure means, with the codes below), the HTTP client's domain
// (libcurl's own CURLcode, kept as the underlying error of a URL-loading
// error) and "com.quenby.network". translateNetworkError turns any of them
// into an error a user can read, in the global domain, keeping the incoming
// one underneath.
#include <memory>
#include <optional>
#include <string>

inline constexpr const char* kQBErrorTitleKey = "ErrorTitle";
inline constexpr const char* kQBGlobalErrorDomain = "com.quenby.global";
inline constexpr const char* kQBNetworkErrorDomain = "com.quenby.network";
// What went wrong with a transfer, independent of the library that made it.
inline constexpr const char* kQBURLErrorDomain = "QBURLErrorDomain";
// platform/network/QBHTTPClient reports a failed exchange as text only; an
// error in this domain carries the libcurl result (CURLcode) behind it.
inline constexpr const char* kQBHTTPClientErrorDomain = "QBHTTPClientErrorDomain";

// Codes of kQBURLErrorDomain.
inline constexpr long kQBURLErrorUnknown = -1;
inline constexpr long kQBURLErrorTimedOut = -1001;
inline constexpr long kQBURLErrorCannotConnectToHost = -1004;
inline constexpr long kQBURLErrorNotConnectedToInternet = -1009;
inline constexpr long kQBURLErrorBadServerResponse = -1011;

class QBError {
public:
    std::string domain;
    long code = 0;
    // The "ErrorTitle" entry: a short heading for an alert.
    std::optional<std::string> title;
    std::string localizedDescription;
    std::shared_ptr<const QBError> underlyingError;

    // In the global domain.
    static QBError errorWithTitle(const std::optional<std::string>& title, const std::string& description, long code,
        std::shared_ptr<const QBError> underlying = nullptr);
    static QBError errorWithDomain(const std::string& domain, const std::optional<std::string>& title,
        const std::string& description, long code, std::shared_ptr<const QBError> underlying = nullptr);

    // A libcurl failure as a URL-loading error: name resolution failing →
    // -1009 (no internet: that is how a machine without a network fails
    // first), refused or unreachable connection → -1004, timeout → -1001,
    // an error status or a reply that is not HTTP → -1011, anything else →
    // -1. `message` (curl's own wording) becomes the description, and the raw
    // CURLcode is kept as an underlying error in the HTTP client's domain.
    static QBError fromCurlCode(int curlCode, std::string message);

    // The domain is URL-loading, the HTTP client's or "com.quenby.network".
    static bool isNetworkError(const QBError& error);
    // A network error becomes a global-domain error with a readable title and
    // description (from the export kit's string table) and a small code
    // (0: no network, cannot connect, timed out; 2: bad server response;
    // 1: anything else), chosen by the URL-loading code (an HTTP client
    // error's CURLcode is mapped as fromCurlCode does). The incoming error
    // becomes the underlying one. Any other error comes back unchanged.
    static QBError translateNetworkError(const QBError& error);
};
