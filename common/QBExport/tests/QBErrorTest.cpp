/*
 * Checks the error factories and the network-error translation of QBError and QBExportError
 * through table-driven gtest cases. Translation is expected to turn an error from a network domain
 * into a global-domain error with a fixed title and description, keeping the incoming error
 * underneath. Errors from other domains are expected back unchanged. libcurl codes are expected to
 * become URL-loading codes with the raw curl error kept underneath. The export kit also counts the
 * photo site's API domain as a network domain and first rewrites two of its codes.
 */
#include "common/QBExport/QBError.h"
#include "common/QBExport/QBExportError.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

// One table row: an incoming domain and code, and the global code, title and description the
// translation must give.
struct TranslationCase {
    const char* domain;
    long code;
    long expectedCode;
    const char* expectedTitle;
    const char* expectedDescription;
};

class QBErrorTranslationTest : public ::testing::TestWithParam<TranslationCase> {};

// The raw transport text must survive only on the underlying error. The translated error carries
// the table's readable text instead.
TEST_P(QBErrorTranslationTest, NetworkErrorBecomesReadableGlobalErrorOverTheIncomingOne)
{
    const TranslationCase& c = GetParam();
    const QBError incoming = QBError::errorWithDomain(c.domain, std::nullopt, "raw transport text", c.code);

    const QBError translated = QBError::translateNetworkError(incoming);

    EXPECT_EQ(translated.domain, kQBGlobalErrorDomain);
    EXPECT_EQ(translated.code, c.expectedCode);
    EXPECT_EQ(translated.title, std::optional<std::string>(c.expectedTitle));
    EXPECT_EQ(translated.localizedDescription, c.expectedDescription);
    ASSERT_TRUE(translated.underlyingError);
    EXPECT_EQ(translated.underlyingError->domain, c.domain);
    EXPECT_EQ(translated.underlyingError->code, c.code);
    EXPECT_EQ(translated.underlyingError->localizedDescription, "raw transport text");
}

// Per this table, -1009, -1004 and -1001 get code 0, each with its own title. -1011 gets code 2 as
// Server Error. Every other code in the rows, such as -1100 or HTTP 404 in the network domain,
// gets code 1 and the generic Network Error.
INSTANTIATE_TEST_SUITE_P(Table, QBErrorTranslationTest,
    ::testing::Values(
        TranslationCase{kQBURLErrorDomain, -1009, 0, "No Network Available",
            "No internet connection is available. Please connect to the internet and try again"},
        TranslationCase{kQBURLErrorDomain, -1004, 0, "Cannot Connect to Server",
            "The server cannot be reached. Please try again later."},
        TranslationCase{kQBURLErrorDomain, -1001, 0, "Connection Timed Out",
            "Connection to server timed out. Please try again later."},
        TranslationCase{kQBURLErrorDomain, -1011, 2, "Server Error",
            "Server returned an invalid response. Please try again later."},
        TranslationCase{kQBURLErrorDomain, -1100, 1, "Network Error",
            "A network error has occurred. Please try again later."},
        TranslationCase{kQBNetworkErrorDomain, -1001, 0, "Connection Timed Out",
            "Connection to server timed out. Please try again later."},
        TranslationCase{kQBNetworkErrorDomain, 404, 1, "Network Error",
            "A network error has occurred. Please try again later."},
        // The HTTP client's errors carry libcurl's codes.
        TranslationCase{kQBHTTPClientErrorDomain, CURLE_OPERATION_TIMEDOUT, 0, "Connection Timed Out",
            "Connection to server timed out. Please try again later."},
        TranslationCase{kQBHTTPClientErrorDomain, CURLE_SSL_CONNECT_ERROR, 1, "Network Error",
            "A network error has occurred. Please try again later."}));

// -1009 is a network code in the URL domain, so this shows that the domain alone decides. An error
// in the global, export or photo-site domain keeps its title, code and cause.
TEST(QBErrorTest, ErrorOutsideTheNetworkDomainsComesBackUnchanged)
{
    // EXPECT_EQ on shared_ptr compares pointers, so translation must pass through this very cause
    // object.
    const auto cause = std::make_shared<const QBError>(QBError::errorWithDomain("cause", std::nullopt, "why", 3));
    for (const char* domain : {kQBGlobalErrorDomain, kQBExportErrorDomain, kQBFlickrAPIErrorDomain}) {
        const QBError incoming = QBError::errorWithDomain(domain, std::string("Title"), "Description", -1009, cause);
        const QBError translated = QBError::translateNetworkError(incoming);
        EXPECT_EQ(translated.domain, domain);
        EXPECT_EQ(translated.code, -1009);
        EXPECT_EQ(translated.title, std::optional<std::string>("Title"));
        EXPECT_EQ(translated.localizedDescription, "Description");
        EXPECT_EQ(translated.underlyingError, cause);
    }
}

// A title or cause that is not given stays empty on the made error.
TEST(QBErrorTest, FactoriesPutErrorsInTheirDomains)
{
    const auto cause = std::make_shared<const QBError>(QBError::errorWithDomain("cause", std::nullopt, "why", 3));
    const QBError global = QBError::errorWithTitle(std::string("Saving Failed"), "The disk is full.", 7, cause);
    EXPECT_EQ(global.domain, "com.quenby.global");
    EXPECT_EQ(global.code, 7);
    EXPECT_EQ(global.title, std::optional<std::string>("Saving Failed"));
    EXPECT_EQ(global.localizedDescription, "The disk is full.");
    EXPECT_EQ(global.underlyingError, cause);

    const QBError exportError = QBExportError::errorWithTitle(std::nullopt, "No account.", 4);
    EXPECT_EQ(exportError.domain, "com.quenby.QBExport");
    EXPECT_FALSE(exportError.title);
    EXPECT_FALSE(exportError.underlyingError);
}

// A libcurl result code and the URL-loading code fromCurlCode must produce for it.
struct CurlCase {
    int curlCode;
    long urlCode;
};

class QBErrorCurlTest : public ::testing::TestWithParam<CurlCase> {};

TEST_P(QBErrorCurlTest, CurlFailureBecomesURLLoadingErrorOverTheRawCode)
{
    const QBError error = QBError::fromCurlCode(GetParam().curlCode, "curl said so");
    EXPECT_EQ(error.domain, kQBURLErrorDomain);
    EXPECT_EQ(error.code, GetParam().urlCode);
    EXPECT_EQ(error.localizedDescription, "curl said so");
    ASSERT_TRUE(error.underlyingError);
    EXPECT_EQ(error.underlyingError->domain, kQBHTTPClientErrorDomain);
    EXPECT_EQ(error.underlyingError->code, GetParam().curlCode);
}

// Host and proxy lookup failures map to -1009, connect failure to -1004 and timeout to -1001. Bad,
// failed or empty HTTP replies map to -1011, and TLS or receive failures to -1.
INSTANTIATE_TEST_SUITE_P(Table, QBErrorCurlTest,
    ::testing::Values(CurlCase{CURLE_COULDNT_RESOLVE_HOST, -1009}, CurlCase{CURLE_COULDNT_RESOLVE_PROXY, -1009},
        CurlCase{CURLE_COULDNT_CONNECT, -1004}, CurlCase{CURLE_OPERATION_TIMEDOUT, -1001},
        CurlCase{CURLE_HTTP_RETURNED_ERROR, -1011}, CurlCase{CURLE_WEIRD_SERVER_REPLY, -1011},
        CurlCase{CURLE_GOT_NOTHING, -1011}, CurlCase{CURLE_SSL_CONNECT_ERROR, -1}, CurlCase{CURLE_RECV_ERROR, -1}));

// With no message, the description is libcurl's own text for the code. The result still translates
// like any URL-loading error.
TEST(QBErrorTest, CurlFailureWithoutMessageIsDescribedByLibcurl)
{
    const QBError error = QBError::fromCurlCode(CURLE_COULDNT_CONNECT, "");
    EXPECT_EQ(error.localizedDescription, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(QBError::translateNetworkError(error).title, std::optional<std::string>("Cannot Connect to Server"));
}

// expectedUnderlyingCode uses 0 to mean none, so no row can expect an underlying error whose code
// is 0.
struct ExportTranslationCase {
    const char* domain;
    long code;
    const char* expectedDomain;
    long expectedCode;
    std::optional<std::string> expectedTitle;
    long expectedUnderlyingCode;  // 0: no underlying error expected
};

class QBExportErrorTranslationTest : public ::testing::TestWithParam<ExportTranslationCase> {};

// In every network domain, 0x7FFF0002 is expected to become -1001 and 0x7FFF0001 to become -1009
// on the incoming error, which then translates as QBError would. Any other site code keeps its
// domain, code and title.
TEST_P(QBExportErrorTranslationTest, PhotoSiteCodesReadAsURLLoadingOnes)
{
    const ExportTranslationCase& c = GetParam();
    const QBError incoming = QBError::errorWithDomain(c.domain, std::string("Site Title"), "site text", c.code);

    const QBError translated = QBExportError::translateNetworkError(incoming);

    EXPECT_EQ(translated.domain, c.expectedDomain);
    EXPECT_EQ(translated.code, c.expectedCode);
    EXPECT_EQ(translated.title, c.expectedTitle);
    if (c.expectedUnderlyingCode == 0) {
        EXPECT_FALSE(translated.underlyingError);
        return;
    }
    ASSERT_TRUE(translated.underlyingError);
    // Underneath: the incoming error, its code rewritten, its texts kept.
    EXPECT_EQ(translated.underlyingError->domain, c.domain);
    EXPECT_EQ(translated.underlyingError->code, c.expectedUnderlyingCode);
    EXPECT_EQ(translated.underlyingError->localizedDescription, "site text");
}

// The rewritten code shows up both underneath and in the chosen title. A URL-domain -1004 needs no
// rewrite and stays -1004 underneath.
INSTANTIATE_TEST_SUITE_P(Table, QBExportErrorTranslationTest,
    ::testing::Values(
        ExportTranslationCase{kQBFlickrAPIErrorDomain, 0x7FFF0002, kQBGlobalErrorDomain, 0,
            std::string("Connection Timed Out"), -1001},
        ExportTranslationCase{kQBFlickrAPIErrorDomain, 0x7FFF0001, kQBGlobalErrorDomain, 0,
            std::string("No Network Available"), -1009},
        // The site's own API answers keep their texts.
        ExportTranslationCase{kQBFlickrAPIErrorDomain, 98, kQBFlickrAPIErrorDomain, 98, std::string("Site Title"), 0},
        // The rewrite applies in every network domain.
        ExportTranslationCase{kQBURLErrorDomain, 0x7FFF0002, kQBGlobalErrorDomain, 0,
            std::string("Connection Timed Out"), -1001},
        ExportTranslationCase{kQBURLErrorDomain, -1004, kQBGlobalErrorDomain, 0,
            std::string("Cannot Connect to Server"), -1004},
        // Not a network error: untouched, code included.
        ExportTranslationCase{kQBExportErrorDomain, 0x7FFF0002, kQBExportErrorDomain, 0x7FFF0002,
            std::string("Site Title"), 0}));

// The two classes disagree only on the site domain: QBExportError counts it as network, QBError
// does not. Both reject the global domain.
TEST(QBExportErrorTest, PhotoSiteDomainIsANetworkDomainOnlyForTheExportKit)
{
    const QBError siteError = QBError::errorWithDomain(kQBFlickrAPIErrorDomain, std::nullopt, "", 1);
    EXPECT_TRUE(QBExportError::isNetworkError(siteError));
    EXPECT_FALSE(QBError::isNetworkError(siteError));
    EXPECT_TRUE(QBExportError::isNetworkError(QBError::errorWithDomain(kQBNetworkErrorDomain, std::nullopt, "", 1)));
    EXPECT_FALSE(QBExportError::isNetworkError(QBError::errorWithTitle(std::nullopt, "", 1)));
}

}  // namespace
