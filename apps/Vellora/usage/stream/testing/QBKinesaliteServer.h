#pragma once
// The stream service's stand-in for tests: kinesalite (installed from npm by
// scripts/install-test-servers.sh) run by node, listening on 127.0.0.1 on a
// port the kernel picks. Its input pipe ties it to the test process, so it
// ends with the test even when the test crashes.
//
// A missing node or kinesalite is an error, not a reason to skip: tests that
// need the server fail and say how to install it.
#include "apps/Vellora/usage/stream/QBKinesisClient.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QBKinesaliteServer {
public:
    struct Options {
        // Serve HTTPS with this key and certificate (PEM files).
        std::string keyFile;
        std::string certificateFile;
    };

    QBKinesaliteServer() = default;
    ~QBKinesaliteServer();
    QBKinesaliteServer(const QBKinesaliteServer&) = delete;
    QBKinesaliteServer& operator=(const QBKinesaliteServer&) = delete;

    // Where the test servers are installed: $VELLORA_TEST_SERVERS_DIR, else
    // .test-servers/ in the source tree.
    static std::filesystem::path installationDirectory();

    bool start(std::string* error, const Options& options = {});
    void stop();
    bool running() const { return pid_ > 0; }

    uint16_t port() const { return port_; }
    std::string url() const;  // http(s)://127.0.0.1:<port>/

    // A client of this server with placeholder credentials (the server
    // checks that requests are signed, not by whom).
    QBKinesisClient client(const std::string& caFile = {}) const;
    static QBAWSCredentials placeholderCredentials();

    // Creates the streams (one shard each) and waits until they are active.
    bool createStreams(const std::vector<std::string>& names, std::string* error);
    // An iterator that starts after everything the stream holds now.
    std::optional<std::string> latestIterator(const std::string& stream, std::string* error);
    // Every record's data from the iterator on; the iterator moves past them.
    std::vector<std::string> readRecords(const std::string& stream, std::string& iterator, std::string* error);

private:
    pid_t pid_ = -1;
    int inputPipe_ = -1;
    uint16_t port_ = 0;
    bool tls_ = false;
    std::string caFile_;
};

// A throwaway key and self-signed certificate for 127.0.0.1, made with the
// openssl command into directory (key.pem, certificate.pem).
bool QBCreateLoopbackCertificate(const std::filesystem::path& directory, std::string* error);

// The stream names the application writes to.
inline const std::vector<std::string>& QBApplicationStreamNames()
{
    static const std::vector<std::string> names = {"lumiq1_usage", "lumiq1_device_info_log", "lumiq1_device_tokens"};
    return names;
}

// One server per test process, with the application's streams, started on
// first use and stopped at exit. Null, with the reason, when it cannot run.
QBKinesaliteServer* QBSharedKinesaliteServer(std::string* error);
