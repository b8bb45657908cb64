#pragma once
// The test server's command line.
#include <string>

namespace testserver {

// How a TCLIService client reaches the server: after a SASL login (PLAIN, or
// GSSAPI: Kerberos) in SASL frames, or (HiveServer2's NOSASL) unframed Thrift
// straight on the socket.
enum class SaslMechanism { Plain, Gssapi, None };

// The SASL security layer a GSSAPI login must agree on: none, integrity, or
// integrity and confidentiality.
enum class Qop { Auth, AuthInt, AuthConf };

// How requests come: on a socket (SASL frames or unframed), or one HTTP POST each.
enum class RequestTransport { Binary, Http };

// Which SQL the server speaks beyond SQLite's: the data server's own listing
// commands, or a plain HiveServer2's (only USE), whose catalog is read
// through the metadata calls.
enum class Dialect { Vendrel, HiveServer2 };

struct ServerOptions {
    std::string database;  // SQLite file, opened read-write
    std::string catalog;   // catalog description file (JSON), optional
    std::string host = "127.0.0.1";
    int port = 0;      // 0 picks a free port
    std::string user;  // empty: any user and password are accepted
    std::string password;
    std::string tlsCert;  // both set: the listeners speak TLS
    std::string tlsKey;
    std::string tlsClientCa;   // set: TLS clients must show a certificate this CA issued
    std::string tlsMaxVersion;  // "1.2": TLS 1.3 is not offered; empty: any
    SaslMechanism saslMechanism = SaslMechanism::Plain;
    std::string keytab;            // GSSAPI: the service's keytab (else KRB5_KTNAME)
    std::string servicePrincipal;  // GSSAPI: "service/host@REALM" the server signs clients on as
    Qop qop = Qop::Auth;           // GSSAPI: the one security layer accepted
    RequestTransport transport = RequestTransport::Binary;
    std::string httpPath = "cliservice";  // --transport http: the path requests are posted to
    std::string httpToken;                // the bearer token HTTP requests may sign on with
    int httpIdleSeconds = 5;              // an idle HTTP connection is closed after this long
    int restPort = -1;     // -1: no REST listener
    std::string record;    // file that receives one JSON line per request
    int longPollMs = 100;  // how long GetOperationStatus waits for a running operation to end
    int catalogDelayMs = 0;  // how long each listing command and metadata call runs
    bool faultSaslError = false;
    bool exitWithParent = false;
    std::string faultOpenSession;  // "", "error" or "exception"
    std::string dbmsVersion = "2.3.0";
    Dialect dialect = Dialect::Vendrel;  // GetInfo's CLI_DBMS_VER; empty: GetInfo is not served
};

// Fills options from argv. Returns 0 to run, 1 when --help was printed,
// -1 after printing a usage error to stderr.
int parseServerOptions(int argc, char** argv, ServerOptions& options);

// The login rule of both listeners: with no configured user every login
// passes, otherwise only the configured user with its password.
bool loginAccepted(const std::string& configuredUser, const std::string& configuredPassword,
                   const std::string& user, const std::string& password);

}  // namespace testserver
