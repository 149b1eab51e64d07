#include "apps/Vellora/usage/stream/testing/QBKinesaliteServer.h"

#include "platform/network/QBNetworkEncoding.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

// Runs kinesalite bound to loopback only (its own command line listens on
// every interface) and reports the port it got.
constexpr const char* kLauncher = R"JS(
const fs = require('fs');
const kinesalite = require(process.argv[1]);
const options = JSON.parse(process.argv[2]);
if (options.keyFile) {
  options.ssl = true;
  options.key = fs.readFileSync(options.keyFile);
  options.cert = fs.readFileSync(options.certificateFile);
}
const server = kinesalite(options);
server.listen(0, '127.0.0.1', () => process.stdout.write('PORT ' + server.address().port + '\n'));
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
)JS";

constexpr int kStartTimeoutMilliseconds = 30000;

bool spawnAndWait(const std::vector<std::string>& arguments, std::string* error)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        *error = "cannot run " + arguments[0];
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = arguments[0] + " failed";
        return false;
    }
    return true;
}

}  // namespace

QBKinesaliteServer::~QBKinesaliteServer()
{
    stop();
}

std::filesystem::path QBKinesaliteServer::installationDirectory()
{
    if (const char* directory = std::getenv("VELLORA_TEST_SERVERS_DIR"); directory && *directory)
        return directory;
    return VELLORA_TEST_SERVERS_DIRECTORY;
}

bool QBKinesaliteServer::start(std::string* error, const Options& options)
{
    stop();
    const auto module = installationDirectory() / "node_modules" / "kinesalite";
    if (!std::filesystem::exists(module / "index.js")) {
        *error = "kinesalite is not installed in " + installationDirectory().string()
            + ": run scripts/install-test-servers.sh";
        return false;
    }
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        *error = "no pipe for kinesalite";
        return false;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        *error = "no pipe for kinesalite";
        return false;
    }
    const nlohmann::json launchOptions = {
        {"createStreamMs", 0}, {"deleteStreamMs", 0}, {"updateStreamMs", 0},
        {"keyFile", options.keyFile}, {"certificateFile", options.certificateFile},
    };
    const std::string moduleText = module.string();
    const std::string optionsText = launchOptions.dump();
    std::vector<char*> argv = {const_cast<char*>("node"), const_cast<char*>("-e"), const_cast<char*>(kLauncher),
        const_cast<char*>(moduleText.c_str()), const_cast<char*>(optionsText.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(input[1]);
        ::close(output[0]);
        *error = "cannot run node (install it with scripts/install-deps.sh)";
        return false;
    }
    inputPipe_ = input[1];

    // Wait, bounded, for "PORT <n>".
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMilliseconds);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd reader {output[0], POLLIN, 0};
        if (::poll(&reader, 1, 100) <= 0)
            continue;
        char chunk[256];
        const ssize_t n = ::read(output[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(output[0]);
    if (text.rfind("PORT ", 0) != 0 || text.find('\n') == std::string::npos) {
        stop();
        *error = "kinesalite did not start (node printed \"" + text + "\")";
        return false;
    }
    port_ = static_cast<uint16_t>(std::stoi(text.substr(5)));
    tls_ = !options.keyFile.empty();
    caFile_ = options.certificateFile;
    return true;
}

void QBKinesaliteServer::stop()
{
    if (inputPipe_ >= 0) {
        ::close(inputPipe_);
        inputPipe_ = -1;
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    port_ = 0;
}

std::string QBKinesaliteServer::url() const
{
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

QBAWSCredentials QBKinesaliteServer::placeholderCredentials()
{
    QBAWSCredentials credentials;
    credentials.accessKeyId = "TESTREADER";
    credentials.secretAccessKey = "test-reader-secret";
    return credentials;
}

QBKinesisClient QBKinesaliteServer::client(const std::string& caFile) const
{
    QBKinesisEndpoint endpoint;
    endpoint.url = url();
    endpoint.region = "us-west-2";
    endpoint.connectTimeoutMilliseconds = 5000;
    endpoint.timeoutMilliseconds = 10000;
    endpoint.caFile = caFile.empty() ? caFile_ : caFile;
    return QBKinesisClient(endpoint);
}

bool QBKinesaliteServer::createStreams(const std::vector<std::string>& names, std::string* error)
{
    auto kinesis = client();
    for (const auto& name : names) {
        auto created = kinesis.call("CreateStream", {{"StreamName", name}, {"ShardCount", 1}}, placeholderCredentials());
        if (!created.ok && created.errorType != "ResourceInUseException") {
            *error = created.error;
            return false;
        }
        // Streams leave CREATING at once with createStreamMs 0, but the switch
        // happens on the server's next tick: poll, bounded.
        bool active = false;
        for (int attempt = 0; attempt < 100 && !active; ++attempt) {
            auto described = kinesis.call("DescribeStream", {{"StreamName", name}}, placeholderCredentials());
            active = described.ok && described.response["StreamDescription"].value("StreamStatus", "") == "ACTIVE";
            if (!active)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!active) {
            *error = "stream " + name + " did not become active";
            return false;
        }
    }
    return true;
}

std::optional<std::string> QBKinesaliteServer::latestIterator(const std::string& stream, std::string* error)
{
    auto kinesis = client();
    auto described = kinesis.call("DescribeStream", {{"StreamName", stream}}, placeholderCredentials());
    if (!described.ok) {
        *error = described.error;
        return std::nullopt;
    }
    const auto shards = described.response["StreamDescription"]["Shards"];
    if (!shards.is_array() || shards.empty()) {
        *error = "stream " + stream + " has no shard";
        return std::nullopt;
    }
    auto iterator = kinesis.call("GetShardIterator",
        {{"StreamName", stream}, {"ShardId", shards[0]["ShardId"]}, {"ShardIteratorType", "LATEST"}},
        placeholderCredentials());
    if (!iterator.ok || !iterator.response["ShardIterator"].is_string()) {
        *error = iterator.ok ? "no shard iterator" : iterator.error;
        return std::nullopt;
    }
    return iterator.response["ShardIterator"].get<std::string>();
}

std::vector<std::string> QBKinesaliteServer::readRecords(const std::string& stream, std::string& iterator,
    std::string* error)
{
    std::vector<std::string> records;
    auto kinesis = client();
    // A shard hands out at most 10000 records a call; the tests write far fewer,
    // so a few calls reach the end.
    for (int call = 0; call < 5; ++call) {
        auto answer = kinesis.call("GetRecords", {{"ShardIterator", iterator}, {"Limit", 10000}}, placeholderCredentials());
        if (!answer.ok) {
            *error = answer.error;
            return records;
        }
        const auto& list = answer.response["Records"];
        for (const auto& record : list) {
            const auto data = QBNetworkEncoding::base64Decode(record.value("Data", "")).value_or("<not Base64>");
            records.push_back(data);
        }
        if (answer.response["NextShardIterator"].is_string())
            iterator = answer.response["NextShardIterator"].get<std::string>();
        if (list.empty())
            break;
    }
    return records;
}

bool QBCreateLoopbackCertificate(const std::filesystem::path& directory, std::string* error)
{
    std::filesystem::create_directories(directory);
    return spawnAndWait({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", (directory / "key.pem").string(), "-out", (directory / "certificate.pem").string(),
                            "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
        error);
}

QBKinesaliteServer* QBSharedKinesaliteServer(std::string* error)
{
    static std::unique_ptr<QBKinesaliteServer> server;
    static std::string failure;
    if (!server && failure.empty()) {
        auto started = std::make_unique<QBKinesaliteServer>();
        std::string reason;
        if (started->start(&reason) && started->createStreams(QBApplicationStreamNames(), &reason))
            server = std::move(started);
        else
            failure = reason.empty() ? std::string("kinesalite failed") : reason;
    }
    if (!server)
        *error = failure;
    return server.get();
}
