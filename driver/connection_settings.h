#pragma once
// What a connection was told to connect with: plain data, kept in the
// connection record. How each key is read and written is the connection
// layer's (connection/connection_keys.h).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plexor::driver {

// A timeout (or row count) key no string or data source gave.
constexpr int32_t kTimeoutNotGiven = -1;

// The settings of one connection, one field per connection key (see
// connection_keys.h) and the warehouse name found at connect. Every text is
// owned, trimmed, and null when it was never set (see setTrimmedText).
struct ConnectionSettings {
    ConnectionSettings() = default;
    ConnectionSettings(const ConnectionSettings&) = delete;
    ConnectionSettings& operator=(const ConnectionSettings&) = delete;
    // Wipes and frees every text (the password among them).
    ~ConnectionSettings();
    // Frees every text, wiping it first, and returns every setting to where a
    // new connection starts.
    void clear();

    char* dsn = nullptr;
    char* driver = nullptr;
    char* server = nullptr;
    int32_t port = 0;
    char* uid = nullptr;
    char* pwd = nullptr;
    char* dwName = nullptr;
    uint8_t ssl = 0;
    char* certPath = nullptr;
    uint8_t debug = 0;
    char* authMech = nullptr;  // how the connection signs on; null: user name and password
    // Kerberos (AUTHMECH GSSAPI): the service principal's service, host and
    // realm (null: "hive", the server's host, the host's realm), and the
    // security layer asked for (null: auth, none).
    char* krbServiceName = nullptr;
    char* krbHostFqdn = nullptr;
    char* krbRealm = nullptr;
    char* qop = nullptr;
    // ODBC escape sequences are translated into the server's SQL unless the
    // application sends the server's own SQL.
    uint8_t escapeTranslation = 1;
    // In seconds; 0 means no limit.
    int32_t loginTimeout = kTimeoutNotGiven;
    int32_t connectionTimeout = kTimeoutNotGiven;
    int32_t queryTimeout = kTimeoutNotGiven;
    // Rows per FetchResults; not given or 0: blocks sized by their bytes.
    int32_t rowsPerBlock = kTimeoutNotGiven;
    // The column size of STRING (and the types read as text) and of BINARY,
    // which carry no length of their own; not given: the driver's default.
    int32_t stringColumnLength = kTimeoutNotGiven;
    int32_t binaryColumnLength = kTimeoutNotGiven;
    // TLS: switches that relax the checks of the server's certificate, the
    // client's own certificate and key (PEM files) with the key's password,
    // and the lowest protocol version offered ("1.2" or "1.3"; null: 1.2).
    uint8_t allowSelfSigned = 0;
    uint8_t allowHostNameMismatch = 0;
    char* clientCert = nullptr;
    char* clientKey = nullptr;
    char* clientKeyPassword = nullptr;
    char* minTls = nullptr;
    // The initial database of the session; null: the warehouse's (or "default").
    char* schema = nullptr;
    // The SSP_<name>=<value> keys, names without the prefix, in the order given:
    // server-side properties of the session (set:hiveconf:<name>).
    std::vector<std::pair<std::string, std::string>> serverProperties;
    // How requests travel: null or "binary" for SASL frames on a socket,
    // "http" for one POST each to httpPath (see connection/http_transport.h).
    char* transportMode = nullptr;
    char* httpPath = nullptr;
    char* token = nullptr;  // the bearer token of AUTHMECH=TOKEN: a secret like pwd
    // The HTTP proxy; without a host none (the environment's only with useProxyEnv).
    char* proxyHost = nullptr;
    int32_t proxyPort = 0;
    char* proxyUid = nullptr;
    char* proxyPwd = nullptr;
    uint8_t useProxyEnv = 0;
    // Where the catalog functions read the catalog: null or "auto", "listing"
    // (the server's listing commands) or "metadata" (the TCLIService metadata calls).
    char* catalogSource = nullptr;
    // The log's bounds: bytes a file, files in the folder (not given: 20 MB, 10),
    // and whether the DEBUG log shows bound values in statement texts.
    int32_t logMaxSize = kTimeoutNotGiven;
    int32_t logMaxFiles = kTimeoutNotGiven;
    uint8_t logParameters = 0;
    // The memory a static cursor may hold, in MB (not given: the key's default).
    int32_t staticCursorMaxMb = kTimeoutNotGiven;
    // The HTTPHEADER.<name>=<value> keys, names without the prefix, in the
    // order given: headers of every HTTP request (checked as connection_keys.h says).
    std::vector<std::pair<std::string, std::string>> httpHeaders;
    // Not a key: set when the last connect failed because the server did not
    // answer within the login timeout.
    uint8_t loginTimedOut = 0;
    // Not a key: set when the last connect failed because the server refused
    // the login (the failure is then posted as 28000).
    uint8_t loginRefused = 0;

  private:
    // Only for clear(), once every text is freed: a settings record is never
    // copied, or two would free the same texts.
    ConnectionSettings& operator=(ConnectionSettings&&) = default;
    void freeTexts();
};

// The database a session starts in (and is in, SQL_ATTR_CURRENT_CATALOG):
// SCHEMA, else the warehouse's, else "default".
const char* currentDatabase(const ConnectionSettings& settings);

}  // namespace plexor::driver
