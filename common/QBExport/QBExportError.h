#pragma once
// Errors of the export kit. The photo site's API client reports its
// transport failures in its own domain with its own codes; these functions
// fold them into the kit's network errors so that a user reads the same
// "Connection Timed Out" whichever service failed.
#include "common/QBExport/QBError.h"

inline constexpr const char* kQBExportErrorDomain = "com.quenby.QBExport";
inline constexpr const char* kQBFlickrAPIErrorDomain = "QBFlickrAPIErrorDomain";
// The photo-site client's codes for "no connection" and "timed out".
inline constexpr long kQBFlickrAPIErrorNotConnected = 0x7FFF0001;
inline constexpr long kQBFlickrAPIErrorTimedOut = 0x7FFF0002;

namespace QBExportError {

// In the export kit's domain.
QBError errorWithTitle(const std::optional<std::string>& title, const std::string& description, long code,
    std::shared_ptr<const QBError> underlying = nullptr);

// QBError's network domains, and the photo site's.
bool isNetworkError(const QBError& error);

// Anything that is not a network error comes back unchanged. A network error
// keeps its domain, title, description and underlying error while the photo
// site's codes become URL-loading ones (0x7FFF0002 → -1001, 0x7FFF0001 →
// -1009), then QBError::translateNetworkError reads it.
//
// The photo site's domain is not one QBError knows, so those two codes are
// read as URL-loading errors: the result carries the kit's title and
// description and, underneath, the photo-site error with its rewritten code.
// The photo site's other codes are its API's own answers; they come back
// with their own texts.
QBError translateNetworkError(const QBError& error);

}  // namespace QBExportError
