#pragma once
// A tiny HTTP server on 127.0.0.1 for tests: one thread, one connection at a
// time, each answered by a handler the test gives (a JSON answer, garbage,
// silence until the client gives up, or a closed connection). It stands in
// for the outside services whose misbehaviour the clients must survive.
// Everything stops when the object is destroyed.
#include "platform/network/QBHTTPClient.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct QBLoopbackRequest {
    std::string method;
    std::string target;  // path and query as sent
    QBHTTPHeaders headers;
    std::string body;

    std::optional<std::string> header(const std::string& name) const;  // case-insensitive
    // The JSON body, or a discarded value.
    nlohmann::json json() const;
};

struct QBLoopbackReply {
    enum class Kind { Respond, Hang, Garbage, Close };
    Kind kind = Kind::Respond;
    int status = 200;
    QBHTTPHeaders headers;
    std::string body;  // Respond: the body; Garbage: the raw bytes written instead of a response

    static QBLoopbackReply json(int status, const nlohmann::json& body);
    static QBLoopbackReply text(int status, std::string body);
    static QBLoopbackReply hang();
    static QBLoopbackReply garbage(std::string bytes);
    static QBLoopbackReply close();
};

class QBLoopbackResponder {
public:
    using Handler = std::function<QBLoopbackReply(const QBLoopbackRequest&)>;

    explicit QBLoopbackResponder(Handler handler);
    ~QBLoopbackResponder();
    QBLoopbackResponder(const QBLoopbackResponder&) = delete;
    QBLoopbackResponder& operator=(const QBLoopbackResponder&) = delete;

    bool listening() const { return listenSocket_ >= 0; }
    uint16_t port() const { return port_; }
    std::string url() const;  // "http://127.0.0.1:<port>/"

    std::vector<QBLoopbackRequest> requests() const;
    size_t requestCount() const;

private:
    void run();
    void serve(int client);

    Handler handler_;
    int listenSocket_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_ {false};
    mutable std::mutex mutex_;
    std::vector<QBLoopbackRequest> requests_;
    std::thread thread_;
};

// A loopback port that refuses every connection: bound, never listening,
// and held for the life of the object so that nothing else takes it.
class QBRefusingLoopbackPort {
public:
    QBRefusingLoopbackPort();
    ~QBRefusingLoopbackPort();
    QBRefusingLoopbackPort(const QBRefusingLoopbackPort&) = delete;
    QBRefusingLoopbackPort& operator=(const QBRefusingLoopbackPort&) = delete;

    uint16_t port() const { return port_; }
    std::string url() const;

private:
    int socket_ = -1;
    uint16_t port_ = 0;
};
