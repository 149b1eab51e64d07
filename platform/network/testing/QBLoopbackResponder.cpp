#include "platform/network/testing/QBLoopbackResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

// A request that dribbles in slower than this is dropped: tests never wait long.
constexpr int kReadTimeoutMilliseconds = 5000;
// Upper bound on head plus body held for one request; readMore fails once the buffer passes it.
constexpr size_t kMaxRequestBytes = size_t(16) << 20;

// Port 0 lets the kernel pick a free port, which getsockname reads back. On any failure the socket
// is closed, -1 is returned and *port is left unchanged.
int bindLoopback(uint16_t* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// send may write only part of the buffer, hence the loop; it stops silently on error or a closed
// peer. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process.
void writeAll(int fd, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        written += static_cast<size_t>(n);
    }
}

// Unlisted codes get a generic phrase so the status line stays well formed for any status.
const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace

std::optional<std::string> QBLoopbackRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return std::nullopt;
}

// Parsing with exceptions off yields a discarded value instead of throwing on a body that is not
// JSON.
nlohmann::json QBLoopbackRequest::json() const
{
    return nlohmann::json::parse(body, nullptr, false);
}

QBLoopbackReply QBLoopbackReply::json(int status, const nlohmann::json& body)
{
    QBLoopbackReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/x-amz-json-1.1"}};
    reply.body = body.dump();
    return reply;
}

QBLoopbackReply QBLoopbackReply::text(int status, std::string body)
{
    QBLoopbackReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "text/plain"}};
    reply.body = std::move(body);
    return reply;
}

QBLoopbackReply QBLoopbackReply::hang()
{
    QBLoopbackReply reply;
    reply.kind = Kind::Hang;
    return reply;
}

QBLoopbackReply QBLoopbackReply::garbage(std::string bytes)
{
    QBLoopbackReply reply;
    reply.kind = Kind::Garbage;
    reply.body = std::move(bytes);
    return reply;
}

QBLoopbackReply QBLoopbackReply::close()
{
    QBLoopbackReply reply;
    reply.kind = Kind::Close;
    return reply;
}

// If bind or listen fails, listenSocket_ is -1, no thread starts and listening() reports false.
QBLoopbackResponder::QBLoopbackResponder(Handler handler) : handler_(std::move(handler))
{
    listenSocket_ = bindLoopback(&port_);
    if (listenSocket_ >= 0 && ::listen(listenSocket_, 8) != 0) {
        ::close(listenSocket_);
        listenSocket_ = -1;
    }
    if (listenSocket_ >= 0)
        thread_ = std::thread([this] { run(); });
}

// stopping_ is set before join so the thread's 20 ms poll loops end; the listen socket is closed
// only once the thread can no longer use it.
QBLoopbackResponder::~QBLoopbackResponder()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listenSocket_ >= 0)
        ::close(listenSocket_);
}

std::string QBLoopbackResponder::url() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

// Returns a copy under the lock, because the server thread may append while the test reads.
std::vector<QBLoopbackRequest> QBLoopbackResponder::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t QBLoopbackResponder::requestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void QBLoopbackResponder::run()
{
    while (!stopping_) {
        pollfd listener {listenSocket_, POLLIN, 0};
        // The 20 ms timeout bounds how long a stop takes to be noticed; timeouts and errors simply
        // loop.
        if (::poll(&listener, 1, 20) <= 0)
            continue;
        const int client = ::accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Connections are served one at a time, so a Hang reply blocks later clients until that
        // client closes or the responder stops.
        serve(client);
        ::close(client);
    }
}

void QBLoopbackResponder::serve(int client)
{
    // Read the head, then as much body as Content-Length says.
    std::string buffer;
    size_t headEnd = std::string::npos;
    size_t contentLength = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMilliseconds);
    // Waits for one chunk and appends it. It returns false on a poll error, end of stream,
    // stopping, the deadline, or once the buffer exceeds kMaxRequestBytes. The deadline covers the
    // whole request, not each read.
    auto readMore = [&]() -> bool {
        while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
            pollfd connection {client, POLLIN, 0};
            const int ready = ::poll(&connection, 1, 20);
            if (ready == 0)
                continue;
            if (ready < 0)
                return false;
            char chunk[16384];
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(n));
            return buffer.size() <= kMaxRequestBytes;
        }
        return false;
    };
    // A connection that closes or stalls before the blank line is dropped with no reply and is not
    // recorded.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
        if (!readMore())
            return;

    QBLoopbackRequest request;
    const std::string head = buffer.substr(0, headEnd);
    size_t lineStart = 0;
    bool firstLine = true;
    // Lines are split on CRLF until lineStart passes the head's end. For "POST /path?q=1
    // HTTP/1.1", space1 is 4 and space2 is 14, so the target is the 9 characters "/path?q=1".
    while (lineStart <= head.size()) {
        size_t lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = head.size();
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        if (firstLine) {
            const auto space1 = line.find(' ');
            const auto space2 = line.find(' ', space1 + 1);
            request.method = line.substr(0, space1);
            request.target = space1 == std::string::npos ? std::string() : line.substr(space1 + 1, space2 - space1 - 1);
            firstLine = false;
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            // Only leading spaces are trimmed; the name keeps its case.
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        lineStart = lineEnd + 2;
    }
    // A missing Content-Length means no body; one that stoul cannot parse drops the connection
    // with no reply.
    if (const auto length = request.header("Content-Length")) {
        try {
            contentLength = std::stoul(*length);
        } catch (const std::exception&) {
            return;
        }
    }
    const size_t bodyStart = headEnd + 4;
    // Waits for the whole declared body; any bytes beyond it are ignored.
    while (buffer.size() < bodyStart + contentLength)
        if (!readMore())
            return;
    request.body = buffer.substr(bodyStart, contentLength);
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so the request is counted even when the reply hangs or
        // closes.
        requests_.push_back(request);
    }

    const QBLoopbackReply reply = handler_(request);
    switch (reply.kind) {
    case QBLoopbackReply::Kind::Respond: {
        std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            response += name + ": " + value + "\r\n";
        // Content-Length and Connection: close always follow the handler's headers, so each
        // connection carries one exchange.
        response += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        response += reply.body;
        writeAll(client, response);
        break;
    }
    case QBLoopbackReply::Kind::Garbage:
        writeAll(client, reply.body);
        break;
    case QBLoopbackReply::Kind::Hang:
        // Say nothing until the client gives up and closes, or the test ends.
        while (!stopping_) {
            pollfd connection {client, POLLIN, 0};
            if (::poll(&connection, 1, 20) > 0) {
                char chunk[256];
                // Incoming bytes are read and discarded; end of stream or an error means the
                // client has closed.
                if (::recv(client, chunk, sizeof chunk, 0) <= 0)
                    break;
            }
        }
        break;
    // Nothing is written; the shutdown and the close in run give the client end of stream with no
    // status line.
    case QBLoopbackReply::Kind::Close:
        break;
    }
    ::shutdown(client, SHUT_WR);
}

QBRefusingLoopbackPort::QBRefusingLoopbackPort()
{
    socket_ = bindLoopback(&port_);
}

QBRefusingLoopbackPort::~QBRefusingLoopbackPort()
{
    if (socket_ >= 0)
        ::close(socket_);
}

std::string QBRefusingLoopbackPort::url() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}
