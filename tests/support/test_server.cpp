#include "test_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace plexor::test {

namespace {

const int kStartTimeoutMs = 15000;
const int kStopTimeoutMs = 10000;

// Reads one line from fd within the time left; false at end of file or timeout.
bool readLine(int fd, std::string& line, std::chrono::steady_clock::time_point deadline) {
    line.clear();
    char c;
    while (true) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        if (left <= 0) return false;
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, left) <= 0) continue;
        ssize_t n = read(fd, &c, 1);
        if (n <= 0) return false;
        if (c == '\n') return true;
        line += c;
    }
}

int portOfLine(const std::string& line, const std::string& listener) {
    const std::string prefix = listener + " ";
    if (line.compare(0, prefix.size(), prefix) != 0) return -1;
    return std::atoi(line.substr(line.rfind(':') + 1).c_str());
}

}  // namespace

std::string testServerExecutable() { return PLEXOR_TESTSERVER_EXECUTABLE; }
std::string sampleDatabase() { return PLEXOR_SAMPLE_DATABASE; }
std::string sampleCatalog() { return PLEXOR_SAMPLE_CATALOG; }
std::string tlsFile(const std::string& name) { return std::string(PLEXOR_TLS_MATERIAL) + "/" + name; }

std::string makeTempFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    return pattern;
}

TestServer::TestServer(TestServerOptions options) {
    folder_ = makeTempFolder("plexor-server");
    try {
        start(options);
    } catch (...) {
        stop();  // also removes the folder
        throw;
    }
}

std::vector<std::string> TestServer::arguments(const TestServerOptions& options) const {
    std::vector<std::string> args = {
        testServerExecutable(), "--database", database_, "--host", host_, "--port", "0", "--exit-with-parent"};
    if (!options.noCatalog) {
        args.insert(args.end(), {"--catalog", options.catalog.empty() ? sampleCatalog() : options.catalog});
    }
    if (!options.user.empty())
        args.insert(args.end(), {"--user", options.user, "--password", options.password});
    if (options.tls) {
        args.insert(args.end(),
                    {"--tls-cert", options.tlsCert.empty() ? tlsFile("server.pem") : options.tlsCert,
                     "--tls-key", options.tlsKey.empty() ? tlsFile("server.key") : options.tlsKey});
    }
    if (options.rest) args.insert(args.end(), {"--rest-port", "0"});
    if (options.record) args.insert(args.end(), {"--record", record_});
    if (!options.saslMechanism.empty()) args.insert(args.end(), {"--sasl-mechanism", options.saslMechanism});
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    return args;
}

void TestServer::start(const TestServerOptions& options) {
    database_ = folder_ + "/database.db";
    std::filesystem::copy_file(options.database.empty() ? sampleDatabase() : options.database, database_);
    if (options.record) record_ = folder_ + "/requests.jsonl";
    std::vector<std::string> args = arguments(options);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + args[0]);
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    std::string line;
    while ((port_ <= 0 || (options.rest && restPort_ <= 0)) && readLine(out[0], line, deadline)) {
        if (int port = portOfLine(line, "thrift"); port > 0) port_ = port;
        if (int port = portOfLine(line, "rest"); port > 0) restPort_ = port;
    }
    close(out[0]);  // the server writes nothing more to standard output
    if (port_ <= 0 || (options.rest && restPort_ <= 0))
        throw std::runtime_error("vendrel-testserver did not start (its messages are on stderr)");
}

TestServer::~TestServer() { stop(); }

void TestServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

std::vector<std::string> TestServer::requests(const std::string& op) const {
    std::vector<std::string> lines;
    std::ifstream in(record_);
    const std::string wanted = "{\"op\":\"" + op + "\"";
    for (std::string line; std::getline(in, line);)
        if (op.empty() || line.compare(0, wanted.size(), wanted) == 0) lines.push_back(line);
    return lines;
}

TestServerOptions lookupServerOptions(const std::string& password, const std::string& catalog, bool tls) {
    TestServerOptions options;
    options.user = "analyst";
    options.password = password;
    options.rest = true;
    options.catalog = catalog;
    options.tls = tls;
    options.tlsCert = tlsFile("lookup.pem");
    options.tlsKey = tlsFile("lookup.key");
    return options;
}

bool isLoopback(const char* host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0) return false;
    bool loopback = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    freeaddrinfo(found);
    return loopback;
}

}  // namespace plexor::test
