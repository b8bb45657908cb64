/*
 * Runs a Kerberos KDC script as a child process and fetches tickets by running kinit as another.
 * The constructor tries a fresh folder and port until the KDC accepts connections, and only then
 * exports KRB5_CONFIG; spawn copies this process's environment, so later kinit children find the
 * realm through it. The member pid_ is positive only while there is a child to end, which lets
 * stop() follow a failed start as well as a good one.
 */
#include "test_kdc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace plexor::test {

namespace {

using Clock = std::chrono::steady_clock;
const auto kStartBound = std::chrono::seconds(15);
const auto kCommandBound = std::chrono::seconds(15);
const int kStartAttempts = 3;  // another process may take the free port first

// A loopback TCP port nothing listens on just now.
int freePort() {
    // The zeroed port in the address makes bind choose a free one, and getsockname reads it back.
    // The socket is closed before returning, so the port is not reserved; the constructor's
    // retries cover its loss.
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(socket);
        throw std::runtime_error("no free loopback port");
    }
    close(socket);
    return ntohs(address.sin_port);
}

bool listening(int port) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    bool connected = connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socket);
    return connected;
}

// The extra variables come first, so getenv, which takes the first match, prefers them to
// inherited ones.
pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnvironment) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    std::vector<std::string> variables(extraEnvironment);
    for (char** variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
    // Pointers are taken only once the strings are all in place, since a growing vector moves
    // them.
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

// Waits for pid within bound (then kills it); its exit status, -1 when it was killed.
int waitFor(pid_t pid, Clock::duration bound) {
    const auto end = Clock::now() + bound;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            // The second wait collects the killed child, which would otherwise remain as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TestKdc::TestKdc() {
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        folder_ = makeTempFolder("plexor-kdc");
        if (start()) {
            setenv("KRB5_CONFIG", (folder_ + "/krb5.conf").c_str(), 1);
            return;
        }
        stop();
    }
    throw std::runtime_error("the test KDC did not start (its messages are on stderr)");
}

TestKdc::~TestKdc() {
    unsetenv("KRB5_CONFIG");
    stop();
}

bool TestKdc::start() {
    port_ = freePort();
    pid_ = spawn({"sh", PLEXOR_TEST_KDC_SCRIPT, folder_, std::to_string(port_)}, {});
    const auto end = Clock::now() + kStartBound;
    int status = 0;
    while (Clock::now() < end) {
        // waitpid has already collected the child here, so its PID may be reused; resetting pid_
        // keeps stop() from signalling a stranger.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;  // it ended: the port was taken, or the realm could not be made
            return false;
        }
        if (listening(port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After a timeout the child still runs and pid_ is still set; the constructor's call to stop()
    // ends it.
    return false;
}

void TestKdc::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitFor(pid_, std::chrono::seconds(10));
        pid_ = -1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void TestKdc::kinit(const std::string& user, const std::string& cache) const {
    // The keytab replaces a password prompt. KRB5CCNAME is set for the child alone, so this
    // process's own ticket cache setting stays as it was.
    pid_t pid = spawn({"kinit", "-k", "-t", keytab(user), user}, {"KRB5CCNAME=FILE:" + cache});
    if (waitFor(pid, kCommandBound) != 0) throw std::runtime_error("kinit " + user + " failed");
}

// TestServer turns these options into command line flags, so the keytab must still exist when that
// server starts: keep the TestKdc alive longer than the server.
TestServerOptions TestKdc::serverOptions(const std::string& qop) const {
    TestServerOptions options;
    options.saslMechanism = "GSSAPI";
    options.record = true;
    options.extraArgs = {"--keytab", keytab("service"), "--service-principal", kServicePrincipal, "--qop", qop};
    return options;
}

}  // namespace plexor::test
