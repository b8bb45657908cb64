#include "server_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testserver {

namespace {

const char* serverHelpText() {
    return R"HELP(Usage: vendrel-testserver --database FILE [options]

A HiveServer2 (TCLIService) server over SASL PLAIN or GSSAPI (Kerberos) or without SASL, on TCP or
TLS, that runs statements on a SQLite database. It prints "thrift HOST:PORT" (and
"rest HOST:PORT") on standard output when it is ready, and stops on SIGTERM or
SIGINT.

Options:
  --database FILE        SQLite database to serve, opened read-write (required).
                         Each session has its own connection to it.
  --catalog FILE         catalog description (JSON) for the listing commands
                         ("show datasources", "show tables in NS", "desc T", ...)
                         and the REST endpoint lookup.
  --host ADDR            address to listen on (default 127.0.0.1).
  --port N               TCLIService port (default 0: a free port).
  --user U --password P  the only credentials SASL and the REST lookup accept
                         (both or neither; without them any user and password
                         are accepted).
  --tls-cert FILE --tls-key FILE
                         PEM certificate and private key: both listeners speak TLS.
  --tls-client-ca FILE   TLS clients must show a certificate issued by a CA of FILE
                         (mutual TLS); without it clients show none.
  --tls-max-version 1.2  offer TLS up to 1.2 only (default: 1.2 and 1.3).
  --sasl-mechanism PLAIN|GSSAPI|NONE
                         PLAIN (the default): a SASL PLAIN login, then Thrift in
                         SASL frames. GSSAPI: a Kerberos login through Cyrus SASL
                         (Kerberos configuration from KRB5_CONFIG), then SASL
                         frames, wrapped by the security layer under auth-int or
                         auth-conf. NONE: HiveServer2's NOSASL, unframed Thrift
                         straight on the socket with no login (OpenSession takes
                         any user and password); the client must write versioned
                         (strict) Thrift messages, as every HiveServer2 client does.
  --keytab FILE          GSSAPI: the service principal's keytab (default: KRB5_KTNAME).
  --service-principal PRINCIPAL
                         GSSAPI: the principal clients sign on to, service/host[@REALM]
                         (required with GSSAPI; e.g. hive/localhost@PLEXOR.TEST).
  --qop auth|auth-int|auth-conf
                         GSSAPI: the security layer the server demands (default auth:
                         none); a client that asks for another is refused.
  --transport binary|http
                         binary (the default): TCLIService on the socket, as
                         --sasl-mechanism says. http: HiveServer2's HTTP mode,
                         each request the body of a POST to --http-path (HTTPS
                         with --tls-cert), signed on with Basic authentication
                         (--user and --password, or any without them) or a
                         bearer token (--http-token), or with --sasl-mechanism
                         GSSAPI only a Kerberos SPNEGO token (Authorization:
                         Negotiate, checked against --keytab); the answer sets a
                         cookie (hive.server2.auth) that later requests show
                         instead. A request that shows neither is answered 401.
  --http-path PATH       the path of --transport http (default cliservice).
  --http-token TOKEN     the bearer token --transport http accepts.
  --http-idle-seconds N  an idle HTTP connection is closed after N s, without
                         telling the client (default 5).
  --rest-port N          also serve the REST endpoint lookup on port N (0: a free port).
  --record FILE          append one JSON line per request received (operation,
                         session and operation handles, statement, maxRows,
                         session configuration, the principal a GSSAPI login
                         authenticated; never a password). Over HTTP an "http"
                         line before each notes its "peer" (address and port)
                         and "auth": basic, bearer, negotiate, none, cookie or
                         refused, the "principal" a token named, and "headers"
                         (all but Authorization).
  --long-poll-ms N       GetOperationStatus waits up to N ms for a running
                         operation to end before answering (default 100; 0 answers at once).
  --catalog-delay-ms N   every listing command and metadata call (GetTables, ...)
                         runs N ms before it ends (default 0: ended at once).
  --dbms-version TEXT    the version GetInfo answers for CLI_DBMS_VER (its
                         CLI_DBMS_NAME is "Korvane Vendrel"; default 2.3.0); an
                         empty TEXT answers every GetInfo with an ERROR status.
  --dialect vendrel|hiveserver2
                         vendrel (the default) answers the listing commands;
                         hiveserver2 behaves like a plain HiveServer2: they fail
                         as unknown statements (42000, a syntax error) and only
                         USE is answered. Both answer the metadata calls
                         (GetCatalogs, GetSchemas, GetTables, GetTableTypes,
                         GetColumns, GetPrimaryKeys, GetCrossReference) from the
                         SQLite schema: no catalog, one schema "default".
  --exit-with-parent     end when the process that started it ends (test
                         helpers use it, so a test program that dies leaves no
                         server behind holding its output).
  --fault-sasl-error     answer every SASL negotiation with ERROR.
  --fault-open-session error|exception
                         answer OpenSession with an ERROR status, or with a
                         TApplicationException.
  --help                 show this text.

Statements:
  Leading comment lines are removed before the statement runs ("--OSTREL ODBC
  DRIVER" and any other "-- ..." line). Listing commands are answered from the
  catalog file; "SELECT * FROM plexor_synthetic(N)" streams N generated rows
  (c_int, c_bigint, c_double, c_varchar, c_timestamp, c_boolean) without
  SQLite, plexor_synthetic(N, 'wide') those columns twenty times over and
  plexor_synthetic(N, 'textW') an int and W-byte strings; everything else
  runs on SQLite, its rows read as they are fetched. Qualified names such as
  `ds`.`sch`.`tab` lose the leading parts SQLite does not know. A session's
  configuration ("use:database", hivevars) is kept and recorded, not applied.
  Closing a connection closes the sessions opened on it.

Fault directives, written as leading comment lines of a statement:
  -- plexor:sleep MS        the operation stays RUNNING for MS ms first
                            (CancelOperation ends it at once).
  -- plexor:end STATE [CODE SQLSTATE MESSAGE...]
                            the operation ends in STATE (ERROR, CANCELED, UKNOWN,
                            ...) with that errorCode, sqlState and errorMessage,
                            without running the statement.
  -- plexor:fail OP[#N] [CODE SQLSTATE MESSAGE...]
                            OP answers an ERROR status.
  -- plexor:exception OP[#N] [MESSAGE...]
                            OP answers a TApplicationException.
  -- plexor:drop OP[#N]     the connection closes instead of answering OP.
  -- plexor:frame OP[#N] negative|huge|empty
                            OP's reply frame announces length -1 or 2^31-1, or
                            an empty frame goes out instead; then the connection
                            closes. Without SASL the same four bytes stand where
                            the reply's message header belongs: a garbled or cut
                            reply.
  -- plexor:fetch-limit N   FetchResults answers at most N rows per call.
  -- plexor:fetch-delay MS  each FetchResults answers MS ms late (a slow block).
  -- plexor:has-more-rows   FetchResults sets hasMoreRows while rows remain
                            (Hive always sends false).
  OP is ExecuteStatement, GetOperationStatus, GetResultSetMetadata,
  FetchResults, CancelOperation or CloseOperation of this statement's
  operation; #N hits only its N-th call (counted from 1), without it every call.
)HELP";
}

// A whole number from 0 to max.
bool parseNumber(const std::string& text, long max, int& number) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < 0 || value > max) return false;
    number = static_cast<int>(value);
    return true;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "vendrel-testserver: %s (see --help)\n", message.c_str());
    return -1;
}

// Sets the option that takes a value; 0 for an unknown option, 1 when set, -1 after a usage error.
int setValueOption(const std::string& name, const std::string& value, ServerOptions& options) {
    std::string* text = name == "--database"        ? &options.database
                        : name == "--catalog"       ? &options.catalog
                        : name == "--host"          ? &options.host
                        : name == "--user"          ? &options.user
                        : name == "--password"      ? &options.password
                        : name == "--tls-cert"      ? &options.tlsCert
                        : name == "--tls-key"       ? &options.tlsKey
                        : name == "--tls-client-ca" ? &options.tlsClientCa
                        : name == "--record"        ? &options.record
                        : name == "--dbms-version"  ? &options.dbmsVersion
                        : name == "--keytab"        ? &options.keytab
                        : name == "--service-principal" ? &options.servicePrincipal
                        : name == "--http-path"     ? &options.httpPath
                        : name == "--http-token"    ? &options.httpToken
                                                    : nullptr;
    if (text) {
        *text = value;
        return 1;
    }
    int* number = name == "--port"           ? &options.port
                  : name == "--rest-port"    ? &options.restPort
                  : name == "--long-poll-ms" ? &options.longPollMs
                  : name == "--catalog-delay-ms" ? &options.catalogDelayMs
                  : name == "--http-idle-seconds" ? &options.httpIdleSeconds
                                             : nullptr;
    if (number) return parseNumber(value, 65535, *number) ? 1 : usageError("bad " + name + " " + value);
    if (name == "--sasl-mechanism") {
        if (value != "PLAIN" && value != "GSSAPI" && value != "NONE")
            return usageError("bad --sasl-mechanism " + value);
        options.saslMechanism = value == "NONE"     ? SaslMechanism::None
                                : value == "GSSAPI" ? SaslMechanism::Gssapi
                                                    : SaslMechanism::Plain;
        return 1;
    }
    if (name == "--qop") {
        if (value != "auth" && value != "auth-int" && value != "auth-conf") return usageError("bad --qop " + value);
        options.qop = value == "auth-conf" ? Qop::AuthConf : value == "auth-int" ? Qop::AuthInt : Qop::Auth;
        return 1;
    }
    if (name == "--tls-max-version") {
        if (value != "1.2") return usageError("bad --tls-max-version " + value);
        options.tlsMaxVersion = value;
        return 1;
    }
    if (name == "--transport") {
        if (value != "binary" && value != "http") return usageError("bad --transport " + value);
        options.transport = value == "http" ? RequestTransport::Http : RequestTransport::Binary;
        return 1;
    }
    if (name == "--dialect") {
        if (value != "vendrel" && value != "hiveserver2") return usageError("bad --dialect " + value);
        options.dialect = value == "hiveserver2" ? Dialect::HiveServer2 : Dialect::Vendrel;
        return 1;
    }
    if (name == "--fault-open-session") {
        if (value != "error" && value != "exception") return usageError("bad --fault-open-session " + value);
        options.faultOpenSession = value;
        return 1;
    }
    return 0;
}

}  // namespace

bool loginAccepted(const std::string& configuredUser, const std::string& configuredPassword,
                   const std::string& user, const std::string& password) {
    return configuredUser.empty() || (user == configuredUser && password == configuredPassword);
}

int parseServerOptions(int argc, char** argv, ServerOptions& options) {
    bool passwordGiven = false;  // an empty password is a password too
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool inlineValue = false;
        size_t equals = name.find('=');
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        if (name == "--help" || name == "-h") {
            std::fputs(serverHelpText(), stdout);
            return 1;
        }
        if (name == "--fault-sasl-error") {
            options.faultSaslError = true;
            continue;
        }
        if (name == "--exit-with-parent") {
            options.exitWithParent = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) return usageError(name + " needs a value");
            value = argv[++i];
        }
        int set = setValueOption(name, value, options);
        if (set < 0) return set;
        if (set == 0) return usageError("unknown option " + name);
        passwordGiven = passwordGiven || name == "--password";
    }
    if (options.database.empty()) return usageError("--database is required");
    if (options.user.empty() == passwordGiven) return usageError("--user and --password go together");
    if (options.tlsCert.empty() != options.tlsKey.empty())
        return usageError("--tls-cert and --tls-key go together");
    if (options.tlsCert.empty() && (!options.tlsClientCa.empty() || !options.tlsMaxVersion.empty()))
        return usageError("--tls-client-ca and --tls-max-version need --tls-cert");
    if (!options.httpPath.empty() && options.httpPath.front() == '/') options.httpPath.erase(0, 1);
    if (options.faultSaslError && options.saslMechanism == SaslMechanism::None)
        return usageError("--fault-sasl-error needs SASL, not --sasl-mechanism NONE");
    if ((options.saslMechanism == SaslMechanism::Gssapi) == options.servicePrincipal.empty())
        return usageError("--service-principal goes with --sasl-mechanism GSSAPI, and only with it");
    return 0;
}

}  // namespace testserver
