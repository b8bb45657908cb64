// vendrel-testserver: a HiveServer2 server backed by SQLite, for the driver's
// tests and for trying the driver out. See --help.
#include <sys/prctl.h>
#include <unistd.h>
#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "catalog.h"
#include "cli_service.h"
#include "http_listener.h"
#include "rest_lookup.h"
#include "server_options.h"
#include "thrift_listener.h"

using namespace testserver;

namespace {

// Fails early, with a readable message, when the database cannot be opened.
void checkDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open the database " + path + ": " + message);
}

int serve(const ServerOptions& options, const sigset_t& stopSignals) {
    checkDatabase(options.database);
    auto catalog = options.catalog.empty() ? emptyCatalog() : loadCatalog(options.catalog);
    ServerContext server(options, catalog);
    ThriftListener thrift(server);
    HttpListener http(server);
    int thriftPort = options.transport == RequestTransport::Http ? http.start() : thrift.start();
    std::unique_ptr<RestLookupServer> rest;
    int restPort = 0;
    if (options.restPort >= 0) {
        RestOptions restOptions;
        restOptions.host = options.host;
        restOptions.port = options.restPort;
        restOptions.tlsCertFile = options.tlsCert;
        restOptions.tlsKeyFile = options.tlsKey;
        restOptions.user = options.user;
        restOptions.password = options.password;
        restOptions.thriftHost = options.host;
        restOptions.thriftPort = thriftPort;
        rest = std::make_unique<RestLookupServer>(restOptions, catalog);
        restPort = rest->start();
    }
    std::printf("thrift %s:%d\n", options.host.c_str(), thriftPort);
    if (rest) std::printf("rest %s:%d\n", options.host.c_str(), restPort);
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (rest) rest->stop();
    http.stop();
    thrift.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ServerOptions options;
    int parsed = parseServerOptions(argc, argv, options);
    if (parsed != 0) return parsed > 0 ? 0 : 2;

    // Every thread started from here on leaves SIGTERM and SIGINT to sigwait;
    // a client that goes away must not kill the server with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // SIGTERM, taken by sigwait like any stop, once the parent is gone; a
    // parent gone before the request was made is seen at once.
    const pid_t parent = getppid();
    if (options.exitWithParent && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)) return 0;
    try {
        return serve(options, stopSignals);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vendrel-testserver: %s\n", e.what());
        return 1;
    }
}
