#include "apps/Vellora/usage/stream/QBAWSSignatureV4.h"
#include "platform/network/QBNetworkEncoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <strings.h>

namespace {

std::string headerValue(const QBHTTPHeaders& headers, const char* name)
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name) == 0)
            return value;
    return {};
}

size_t headerCount(const QBHTTPHeaders& headers, const char* name)
{
    return std::count_if(headers.begin(), headers.end(),
        [name](const auto& header) { return strcasecmp(header.first.c_str(), name) == 0; });
}

// Requests from the published signature version 4 test suite and the
// storage service's documentation, with the Authorization headers they must get.
struct SigningCase {
    const char* name;
    const char* method;
    const char* path;
    const char* query;
    QBHTTPHeaders headers;
    const char* sessionToken;
    const char* accessKey;
    const char* secret;
    const char* region;
    const char* service;
    const char* expectedAuthorization;
};

constexpr const char* kSuiteKey = "AKIDEXAMPLE";
constexpr const char* kSuiteSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
constexpr const char* kSuiteToken =
    "AQoDYXdzEPT//////////wEXAMPLEtc764bNrC9SAPBSM22wDOk4x4HIZ8j4FZTwdQWLWsKWHGBuFqwAeMicRXmxfpSPfIeoIYRqTflfKD8YUuwth"
    "Ax7mSEI/qkPpKPi/kMcGdQrmGdeehM4IC1NtBmUpp2wUE8phUZampKsburEDy0KPkyQDYwT7WZ0wq5VSXDvp75YU9HFvlRd8Tx6q6fE8YQcHNVX"
    "AkiY9q6d+xo0rKwT38xVqr7ZD0u0iPPkUL64lIZbqBAz+scqKmlzm8FDrypNC9Yjc8fPOLn9FX9KSYvKTr4rvx3iSIlTJabIQwj2ICCR/oLxBA==";

const std::vector<SigningCase>& signingCases()
{
    static const std::vector<SigningCase> cases = {
        {"get-vanilla", "GET", "/", "", {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}}, "",
            kSuiteKey, kSuiteSecret, "us-east-1", "service",
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, SignedHeaders=host;x-amz-date, "
            "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
        {"post-vanilla", "POST", "/", "", {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}}, "",
            kSuiteKey, kSuiteSecret, "us-east-1", "service",
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, SignedHeaders=host;x-amz-date, "
            "Signature=5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
        {"post-vanilla-query", "POST", "/", "Param1=value1",
            {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}}, "", kSuiteKey, kSuiteSecret,
            "us-east-1", "service",
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, SignedHeaders=host;x-amz-date, "
            "Signature=28038455d6de14eafc1f9222cf5aa6f1a96197d7deb8263271d420d138af7f11"},
        // Headers are signed sorted by name, whatever order they come in.
        {"post-header-key-sort", "POST", "/", "",
            {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}, {"My-Header1", "value1"}}, "",
            kSuiteKey, kSuiteSecret, "us-east-1", "service",
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
            "SignedHeaders=host;my-header1;x-amz-date, Signature=c5410059b04c1ee005303aed430f6e6645f61f4dc9e1461ec8f8916fdf18852c"},
        // Values keep their case.
        {"post-header-value-case", "POST", "/", "",
            {{"Host", "example.amazonaws.com"}, {"My-Header1", "VALUE1"}, {"X-Amz-Date", "20150830T123600Z"}}, "",
            kSuiteKey, kSuiteSecret, "us-east-1", "service",
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
            "SignedHeaders=host;my-header1;x-amz-date, Signature=cdbc9802e29d2942e5e10b5bccfdd67c5f22c7c4e8ae67b53629efa58b974b7d"},
        // Values are trimmed and inner runs of spaces become one.
        {"get-header-value-trim", "GET", "/", "",
            {{"Host", "example.amazonaws.com"}, {"My-Header1", " value1"}, {"My-Header2", " \"a   b   c\""},
                {"X-Amz-Date", "20150830T123600Z"}},
            "", kSuiteKey, kSuiteSecret, "us-east-1", "service",
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
            "SignedHeaders=host;my-header1;my-header2;x-amz-date, "
            "Signature=acc3ed3afb60bb290fc8d2dd0098b9911fcaa05412b367055dee359757a9c736"},
        // Temporary credentials: the session token travels as a signed header.
        {"post-sts-header-before", "POST", "/", "", {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
            kSuiteToken, kSuiteKey, kSuiteSecret, "us-east-1", "service",
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
            "SignedHeaders=host;x-amz-date;x-amz-security-token, "
            "Signature=85d96828115b5dc0cfc3bd16ad9e210dd772bbebba041836c64533a82be05ead"},
        // A path below the root, another day, region and service.
        {"storage-get-object", "GET", "/test.txt", "",
            {{"Host", "examplebucket.s3.amazonaws.com"}, {"Range", "bytes=0-9"},
                {"x-amz-content-sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                {"x-amz-date", "20130524T000000Z"}},
            "", "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1", "s3",
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
            "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
            "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
    };
    return cases;
}

class QBAWSSignatureV4SuiteTest : public ::testing::TestWithParam<SigningCase> {};

TEST_P(QBAWSSignatureV4SuiteTest, SignsLikeTheReference)
{
    const auto& example = GetParam();
    QBAWSSignatureV4::Request request;
    request.method = example.method;
    request.path = example.path;
    request.query = example.query;
    request.headers = example.headers;
    QBAWSCredentials credentials;
    credentials.accessKeyId = example.accessKey;
    credentials.secretAccessKey = example.secret;
    credentials.sessionToken = example.sessionToken;
    // The date in the request wins over the clock.
    QBAWSSignatureV4::sign(request, credentials, example.region, example.service, std::chrono::system_clock::now());
    EXPECT_EQ(headerValue(request.headers, "Authorization"), example.expectedAuthorization);
    EXPECT_EQ(headerCount(request.headers, "X-Amz-Date"), 1u);
    if (*example.sessionToken) {
        EXPECT_EQ(headerValue(request.headers, "X-Amz-Security-Token"), example.sessionToken);
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, QBAWSSignatureV4SuiteTest, ::testing::ValuesIn(signingCases()),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(QBAWSSignatureV4Test, DerivesTheDocumentedSigningKey)
{
    const std::string key = QBAWSSignatureV4::signingKey("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "20120215",
        "us-east-1", "iam");
    EXPECT_EQ(QBNetworkEncoding::hexLowercase(key), "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

TEST(QBAWSSignatureV4Test, SigningTakesTheClockWhenUndatedAndReplacesAnOldSignature)
{
    QBAWSSignatureV4::Request request;
    request.method = "POST";
    request.headers = {{"Host", "127.0.0.1:4567"}, {"Content-Type", "application/x-amz-json-1.1"}};
    request.body = R"({"StreamName":"lumiq1_usage"})";
    QBAWSCredentials credentials {"KEY", "SECRET", "TOKEN"};
    // 2015-08-30 12:36:00 UTC.
    const auto moment = std::chrono::system_clock::time_point(std::chrono::seconds(1440938160));
    QBAWSSignatureV4::sign(request, credentials, "us-west-2", "kinesis", moment);
    EXPECT_EQ(headerValue(request.headers, "X-Amz-Date"), "20150830T123600Z");
    const std::string first = headerValue(request.headers, "Authorization");
    EXPECT_NE(first.find("Credential=KEY/20150830/us-west-2/kinesis/aws4_request"), std::string::npos) << first;
    EXPECT_NE(first.find("SignedHeaders=content-type;host;x-amz-date;x-amz-security-token"), std::string::npos) << first;

    // Signing again (a retry) keeps one date, one token and one signature, and the same one.
    QBAWSSignatureV4::sign(request, credentials, "us-west-2", "kinesis", moment + std::chrono::hours(1));
    EXPECT_EQ(headerCount(request.headers, "Authorization"), 1u);
    EXPECT_EQ(headerCount(request.headers, "X-Amz-Date"), 1u);
    EXPECT_EQ(headerCount(request.headers, "X-Amz-Security-Token"), 1u);
    EXPECT_EQ(headerValue(request.headers, "Authorization"), first);

    // The body is part of what is signed.
    auto changed = request;
    changed.body = R"({"StreamName":"lumiq1_device_tokens"})";
    QBAWSSignatureV4::sign(changed, credentials, "us-west-2", "kinesis", moment);
    EXPECT_NE(headerValue(changed.headers, "Authorization"), first);
}

TEST(QBNetworkEncodingTest, DigestsMatchPublishedVectors)
{
    using namespace QBNetworkEncoding;
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231, test case 2.
    EXPECT_EQ(hexLowercase(hmacSha256("Jefe", "what do ya want for nothing?")),
        "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(QBNetworkEncodingTest, Base64RoundTripsAndRefusesDamage)
{
    using namespace QBNetworkEncoding;
    const struct {
        std::string bytes;
        const char* text;
    } pairs[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& pair : pairs) {
        EXPECT_EQ(base64Encode(pair.bytes), pair.text);
        EXPECT_EQ(base64Decode(pair.text), pair.bytes) << pair.text;
    }
    for (const char* damaged : {"Zg=", "Z===", "Zm9v\n", "Zm=v", "Zm9v!A==", "====", "Zg==Zg=="})
        EXPECT_FALSE(base64Decode(damaged)) << damaged;
}

TEST(QBNetworkEncodingTest, RandomUUIDsAreVersion4AndDistinct)
{
    const std::string a = QBNetworkEncoding::randomUUID();
    const std::string b = QBNetworkEncoding::randomUUID();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    EXPECT_EQ(a[8], '-');
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos) << a;
}

}  // namespace
