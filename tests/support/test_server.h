#pragma once
// Starts vendrel-testserver for a test and stops it again.
//
//   plexor::test::TestServer server;              // sample database and catalog, any login accepted
//
//   plexor::test::TestServerOptions options;
//   options.user = "alice";
//   options.password = "secret";
//   options.tls = true;                           // the generated localhost certificate
//   options.rest = true;                          // also the REST endpoint lookup
//   options.record = true;                        // keep a record of every request
//   options.saslMechanism = "NONE";               // HiveServer2's NOSASL: unframed Thrift, no login
//   options.extraArgs = {"--long-poll-ms", "0"};
//   plexor::test::TestServer server(options);
//   connect to server.host() : server.port(), trusting plexor::test::tlsFile("ca.pem");
//   server.requests("FetchResults") lists the recorded FetchResults requests (JSON lines).
//
// The server listens on a free loopback port and works on a copy of the
// database in a temporary folder, removed with the object. The constructor
// throws std::runtime_error when the server does not come up; the destructor
// sends SIGTERM and waits for the server to end.
#include <sys/types.h>

#include <string>
#include <vector>

namespace plexor::test {

struct TestServerOptions {
    std::string database;  // SQLite file to copy; empty: the sample database
    std::string catalog;   // catalog description file; empty: the sample catalog
    bool noCatalog = false;
    std::string user;  // empty: any user and password are accepted
    std::string password;
    bool tls = false;     // serve TLS with tlsCert / tlsKey
    std::string tlsCert;  // empty: tlsFile("server.pem")
    std::string tlsKey;   // empty: tlsFile("server.key")
    bool rest = false;    // also start the REST endpoint lookup
    bool record = false;  // --record into the temporary folder
    // --sasl-mechanism: "PLAIN" or "NONE" (HiveServer2's NOSASL); empty: the server's default, PLAIN.
    std::string saslMechanism;
    std::vector<std::string> extraArgs;
};

class TestServer {
  public:
    explicit TestServer(TestServerOptions options = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    int restPort() const { return restPort_; }  // 0 without options.rest
    pid_t pid() const { return pid_; }
    const std::string& database() const { return database_; }  // the server's copy
    const std::string& folder() const { return folder_; }      // the temporary folder

    // Recorded requests, one JSON object per entry, oldest first; only those
    // of one operation ("ExecuteStatement", ...) when op is given.
    std::vector<std::string> requests(const std::string& op = "") const;

  private:
    std::vector<std::string> arguments(const TestServerOptions& options) const;
    void start(const TestServerOptions& options);
    void stop();

    std::string folder_;
    std::string database_;
    std::string record_;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
    int restPort_ = 0;
    pid_t pid_ = -1;
};

// Files of the build: the server, the sample database and catalog, and the
// throwaway TLS material ("ca.pem", "server.pem", "server.key",
// "wrong-host.pem", "wrong-host.key", "self-signed.pem", "self-signed.key").
std::string testServerExecutable();
std::string sampleDatabase();
std::string sampleCatalog();
std::string tlsFile(const std::string& name);

// Whether host resolves to 127.0.0.1 here: the lookup tests run where a private
// hosts file maps the lookup hosts there, and skip elsewhere.
bool isLoopback(const char* host);

// A server that also answers the endpoint lookup from catalog's warehouses, as
// user "analyst"; with tls, both listeners serve the lookup host's certificate.
TestServerOptions lookupServerOptions(const std::string& password, const std::string& catalog, bool tls);

// A new empty folder under $TMPDIR (or /tmp); the caller removes it.
std::string makeTempFolder(const std::string& prefix);

}  // namespace plexor::test
