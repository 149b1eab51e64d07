/*
 * Wraps errors in the export kit's domain and extends QBError's network handling to the photo
 * site's client. That client's two transport codes are rewritten before QBError translates them.
 */
#include "common/QBExport/QBExportError.h"

namespace QBExportError {

QBError errorWithTitle(const std::optional<std::string>& title, const std::string& description, long code,
    std::shared_ptr<const QBError> underlying)
{
    return QBError::errorWithDomain(kQBExportErrorDomain, title, description, code, std::move(underlying));
}

bool isNetworkError(const QBError& error)
{
    return QBError::isNetworkError(error) || error.domain == kQBFlickrAPIErrorDomain;
}

QBError translateNetworkError(const QBError& error)
{
    if (!isNetworkError(error))
        return error;
    QBError rewritten = error;
    // The rewrite looks only at the code, whichever network domain carries it.
    if (error.code == kQBFlickrAPIErrorTimedOut)
        rewritten.code = kQBURLErrorTimedOut;
    else if (error.code == kQBFlickrAPIErrorNotConnected)
        rewritten.code = kQBURLErrorNotConnectedToInternet;

    const bool photoSiteTransportFailure = rewritten.domain == kQBFlickrAPIErrorDomain
        && (rewritten.code == kQBURLErrorTimedOut || rewritten.code == kQBURLErrorNotConnectedToInternet);
    if (!photoSiteTransportFailure)
        return QBError::translateNetworkError(rewritten);

    // Example: a photo-site error with 0x7FFF0002 becomes code -1001 and is read under the
    // URL-loading domain as "Connection Timed Out". The photo-site error, now -1001, then replaces
    // the URL-loading copy underneath.
    QBError asURLError = rewritten;
    asURLError.domain = kQBURLErrorDomain;
    QBError translated = QBError::translateNetworkError(asURLError);
    translated.underlyingError = std::make_shared<const QBError>(std::move(rewritten));
    return translated;
}

}  // namespace QBExportError
