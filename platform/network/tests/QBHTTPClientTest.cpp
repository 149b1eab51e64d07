/*
 * Tests QBHTTPClient against the loopback responder, with no outside network. One table checks
 * which URLs parseURL accepts and what it extracts. A round trip checks that method, target,
 * headers and a body with an embedded NUL travel both ways. A last table checks that each failing
 * server ends perform with completed false, a reason and an empty body.
 */
#include "platform/network/QBHTTPClient.h"
#include "platform/network/testing/QBLoopbackResponder.h"

#include <gtest/gtest.h>

namespace {

TEST(QBHTTPClientTest, ParsesWhatSigningNeedsFromURLs)
{
    // Each case pairs a URL with whether it is accepted and, if so, the expected parts; rejected
    // cases leave the parts empty.
    const struct {
        const char* url;
        bool valid;
        const char* scheme;
        const char* host;
        const char* hostHeader;
        const char* path;
        const char* query;
    } cases[] = {
        {"https://kinesis.us-west-2.amazonaws.com", true, "https", "kinesis.us-west-2.amazonaws.com",
            "kinesis.us-west-2.amazonaws.com", "/", ""},
        {"http://127.0.0.1:4567/", true, "http", "127.0.0.1", "127.0.0.1:4567", "/", ""},
        {"HTTPS://Example.com:8443/a/b?x=1&y=2", true, "https", "Example.com", "Example.com:8443", "/a/b", "x=1&y=2"},
        {"http://[::1]:9000/", true, "http", "::1", "[::1]:9000", "/", ""},
        {"ftp://127.0.0.1/", false, "", "", "", "", ""},
        {"file:///etc/passwd", false, "", "", "", "", ""},
        {"127.0.0.1:4567", false, "", "", "", "", ""},
        {"", false, "", "", "", "", ""},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.url);
        const auto parts = QBHTTPClient::parseURL(example.url);
        // ASSERT_EQ stops at the first mismatch in validity, so the part checks below never see a
        // missing value.
        ASSERT_EQ(parts.has_value(), example.valid);
        if (!parts)
            continue;
        EXPECT_EQ(parts->scheme, example.scheme);
        EXPECT_EQ(parts->host, example.host);
        EXPECT_EQ(parts->hostHeader, example.hostHeader);
        EXPECT_EQ(parts->path, example.path);
        EXPECT_EQ(parts->query, example.query);
    }
}

TEST(QBHTTPClientTest, SendsTheRequestAndReadsTheAnswer)
{
    QBLoopbackResponder responder([](const QBLoopbackRequest& request) {
        // The status depends on X-Test arriving intact, since 400 would mean it was lost; the echo
        // proves the body came through.
        auto reply = QBLoopbackReply::text(request.header("X-Test") == "yes" ? 200 : 400, "echo:" + request.body);
        reply.headers.emplace_back("X-Answer", "42");
        return reply;
    });
    ASSERT_TRUE(responder.listening());
    QBHTTPRequest request;
    request.method = "POST";
    request.url = responder.url() + "path?q=1";
    request.headers = {{"X-Test", "yes"}, {"Content-Type", "application/x-amz-json-1.1"}};
    // The explicit length 12 keeps the NUL and "tail"; the literal alone would stop at the NUL and
    // lose 5 bytes.
    request.body = std::string("{\"a\":1}\0tail", 12);
    const auto response = QBHTTPClient::perform(request);
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "echo:" + request.body);
    // The lower-case lookup checks that headerValue ignores case.
    EXPECT_EQ(response.headerValue("x-answer"), "42");

    ASSERT_EQ(responder.requestCount(), 1u);
    const auto received = responder.requests()[0];
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.target, "/path?q=1");
    // The request sets no Host header, so this checks the one curl derives from the URL's host and
    // port.
    EXPECT_EQ(received.header("Host"), "127.0.0.1:" + std::to_string(responder.port()));
    EXPECT_EQ(received.header("Content-Type"), "application/x-amz-json-1.1");
    EXPECT_FALSE(received.header("Expect")) << "bodies go out at once, without waiting for 100-continue";
}

// Each way a server can fail to give a usable answer ends the exchange
// with a reason, within the timeouts.
TEST(QBHTTPClientTest, EndsEveryExchangeThatGetsNoProperAnswer)
{
    // All servers start before the loop and stay alive across it, one per case.
    QBRefusingLoopbackPort refusing;
    QBLoopbackResponder hanging([](const QBLoopbackRequest&) { return QBLoopbackReply::hang(); });
    QBLoopbackResponder garbage([](const QBLoopbackRequest&) { return QBLoopbackReply::garbage("\x01\x02 not http at all\r\n\r\n"); });
    QBLoopbackResponder closing([](const QBLoopbackRequest&) { return QBLoopbackReply::close(); });
    // 64 KiB against the 16 KiB limit below makes writeBody refuse data part way through.
    QBLoopbackResponder flooding([](const QBLoopbackRequest&) { return QBLoopbackReply::text(200, std::string(64 * 1024, 'x')); });
    const struct {
        const char* name;
        std::string url;
        bool timedOut;
    } cases[] = {
        {"nothing listens", refusing.url(), false},
        {"the server never answers", hanging.url(), true},
        {"the server answers garbage", garbage.url(), false},
        {"the server closes without a word", closing.url(), false},
        {"the answer is larger than allowed", flooding.url(), false},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        QBHTTPRequest request;
        request.method = "POST";
        request.url = example.url;
        request.body = "{}";
        // The 500 ms overall timeout ends the hanging case with timedOut set; the refused connect
        // fails at once, so timedOut stays false there.
        request.connectTimeoutMilliseconds = 2000;
        request.timeoutMilliseconds = 500;
        request.maxResponseBytes = 16 * 1024;
        const auto response = QBHTTPClient::perform(request);
        EXPECT_FALSE(response.completed);
        EXPECT_EQ(response.timedOut, example.timedOut);
        EXPECT_FALSE(response.error.empty());
        // perform clears the body on failure, so even the flooding case leaves it empty.
        EXPECT_TRUE(response.body.empty());
    }
}

}  // namespace
