#include "connection/connection_builder.h"

#include <cstring>
#include <map>
#include <mutex>

#include <thrift/TOutput.h>
#include <thrift/transport/TTransportException.h>

#include "connection/http_transport.h"
#include "connection/mechanism.h"
#include "connection/session.h"
#include "connection/socket_transport.h"
#include "connection/tls_options.h"
#include "driver/log.h"
#include "platform/platform.h"
#include "platform/protect.h"

// Kept on purpose: the log lines of a connect name the routines of earlier
// releases ("buildTCLIService : ...", "recv_OpenSession: readMessgeBegin"
// with its spelling); support scripts search logs for them.

namespace plexor::connection {
using namespace driver;

using apache::thrift::TApplicationException;
using apache::thrift::TException;
using apache::thrift::transport::TTransportException;

namespace {

// The generated client, with the OpenSession exchange traced step by step and
// a reply of the wrong kind refused instead of being read as a result.
class SessionClient : public hive::TCLIServiceClient {
  public:
    using hive::TCLIServiceClient::TCLIServiceClient;

    void OpenSession(hive::TOpenSessionResp& response, const hive::TOpenSessionReq& request) override {
        uint32_t sent = oprot_->writeMessageBegin("OpenSession", apache::thrift::protocol::T_CALL, 0);
        logPrint(LOG_DEBUG, "send_OpenSession: sent : %u", sent);
        hive::TCLIService_OpenSession_pargs args;
        args.req = &request;
        args.write(oprot_);
        oprot_->writeMessageEnd();
        oprot_->getTransport()->writeEnd();
        oprot_->getTransport()->flush();
        receiveOpenSession(response);
    }

  private:
    void receiveOpenSession(hive::TOpenSessionResp& response) {
        int32_t sequenceId = 0;
        std::string name;
        apache::thrift::protocol::TMessageType type;
        logPrint(LOG_DEBUG, "recv_OpenSession: readMessgeBegin");
        iprot_->readMessageBegin(name, type, sequenceId);
        logPrint(LOG_DEBUG, "recv_OpenSession: check TApplicationException");
        if (type == apache::thrift::protocol::T_EXCEPTION) {
            logPrint(LOG_DEBUG, "recv_OpenSession: TApplicationException");
            TApplicationException error;
            error.read(iprot_);
            iprot_->readMessageEnd();
            iprot_->getTransport()->readEnd();
            throw error;
        }
        logPrint(LOG_DEBUG, "recv_OpenSession: check T_REPLY");
        if (type != apache::thrift::protocol::T_REPLY) {
            throw TApplicationException(TApplicationException::INVALID_MESSAGE_TYPE,
                                        "OpenSession failed: the reply is not a T_REPLY");
        }
        logPrint(LOG_DEBUG, "recv_OpenSession: check OpenSession");
        if (name != "OpenSession") {
            throw TApplicationException(TApplicationException::WRONG_METHOD_NAME,
                                        "OpenSession failed: the reply is for " + name);
        }
        hive::TCLIService_OpenSession_presult result;
        result.success = &response;
        result.read(iprot_);
        iprot_->readMessageEnd();
        iprot_->getTransport()->readEnd();
        logPrint(LOG_DEBUG, "recv_OpenSession: end, success : %d", int(result.__isset.success));
        if (!result.__isset.success) {
            logPrint(LOG_DEBUG, "recv_OpenSession: fail");
            throw TApplicationException(TApplicationException::MISSING_RESULT,
                                        "OpenSession failed: unknown result");
        }
    }
};

bool isLookupAddress(const char* server) {
    return server != nullptr &&
           (std::strncmp(server, "http://", 7) == 0 || std::strncmp(server, "https://", 8) == 0);
}

// Kept on purpose: the ostrel_* session variables are the names the vendor's
// server reads (Ostrel is its catalog service), spelled as it spells them.
std::map<std::string, std::string> sessionConfiguration(const ConnectionSettings& settings,
                                                        const char* organisationId) {
    std::map<std::string, std::string> configuration;
    configuration["use:database"] = currentDatabase(settings);
    logPrint(LOG_DEBUG, "buildTCLIService : set db : %s", configuration["use:database"].c_str());
    if (organisationId != nullptr) {
        configuration["set:hivevar:ostrel_organisationid"] = organisationId;
        logPrint(LOG_DEBUG, "buildTCLIService : set orgId : %s", organisationId);
    }
    const char* catalogType = isLookupAddress(settings.server) ? "datawarehouse" : "ostrel";
    configuration["set:hivevar:ostrel_catalogtype"] = catalogType;
    logPrint(LOG_DEBUG, "buildTCLIService : set catalog type : %s", catalogType);
    // Server-side properties, applied the way HiveServer2 applies them.
    for (const auto& [name, value] : settings.serverProperties) {
        configuration["set:hiveconf:" + name] = value;
        logPrint(LOG_DEBUG, "buildTCLIService : set hiveconf : %s=%s", name.c_str(),
                 looksSecret(name) ? "(hidden)" : value.c_str());
    }
    return configuration;
}

// A server that expects TLS drops a plain connection at its first bytes. (The
// SASL negotiation passes the end of the stream on as a plain TException.)
bool closedDuringSignOn(const TException& failure) {
    const auto* transport = dynamic_cast<const TTransportException*>(&failure);
    return (transport != nullptr && transport->getType() == TTransportException::END_OF_FILE) ||
           std::strstr(failure.what(), "No more data to read") != nullptr;
}

// The reason a connect failed; a timeout says which limit passed and is
// noted on the settings (the failure is then posted as HYT00).
std::string failureText(const TException& failure, ConnectionSettings& settings) {
    // The SASL negotiation passes a socket timeout on as a plain TException.
    const auto* transport = dynamic_cast<const TTransportException*>(&failure);
    bool timedOut = (transport != nullptr && transport->getType() == TTransportException::TIMED_OUT) ||
                    std::strstr(failure.what(), "(timed out)") != nullptr;
    if (!timedOut && !settings.ssl && closedDuringSignOn(failure))
        return std::string("The server closed the connection during sign-on; if it expects TLS, set SSL=1. (") +
               failure.what() + ")";
    if (!timedOut) return failure.what();
    settings.loginTimedOut = 1;
    return std::string("Login timeout expired (") + failure.what() + ")";
}

bool failBuild(std::string& error, const std::string& reason) {
    error = reason.substr(0, 1023);
    return false;
}

// An answer whose status is an error is no session: the server said why.
bool sessionRefused(const hive::TOpenSessionResp& response, std::string& reason) {
    const int32_t code = wireNumber(response.status.statusCode);
    if (code != hive::TStatusCode::ERROR_STATUS && code != hive::TStatusCode::INVALID_HANDLE_STATUS)
        return false;
    reason = !response.status.errorMessage.empty()
                 ? response.status.errorMessage
                 : "The server refused to open a session (status " + std::to_string(int(code)) + ")";
    return true;
}

// Thrift writes its own complaints to standard error; inside an application
// they belong in our log, beside the error they lead to.
void logThriftOutput(const char* text) { logPrint(LOG_DEBUG, "Thrift: %s", text); }

void routeThriftOutput() {
    static std::once_flag once;
    std::call_once(once, [] { apache::thrift::GlobalOutput.setOutputFunction(&logThriftOutput); });
}

// Connects the transport and runs its sign-on; false with the reason in error.
bool openTransport(Transport& transport, const ConnectDeadline& deadline, ConnectionSettings& settings,
                   std::string& error) {
    logPrint(LOG_DEBUG, "buildTCLIService : open transport");
    try {
        transport.open(deadline);
    } catch (const sasl::LoginRefused& refused) {
        logPrint(LOG_DEBUG, "buildTCLIService : login refused : %s", refused.what());
        settings.loginRefused = 1;
        return failBuild(error, refused.what());
    } catch (const TTransportException& failure) {
        logPrint(LOG_DEBUG, "buildTCLIService : open transport TTransportException : %s", failure.what());
        return failBuild(error, failureText(failure, settings));
    } catch (const TException& failure) {
        logPrint(LOG_DEBUG, "buildTCLIService : open transport TException : %s", failure.what());
        return failBuild(error, failureText(failure, settings));
    } catch (...) {
        logPrint(LOG_DEBUG, "buildTCLIService : open transport unknown error");
        return failBuild(error, "Unable to connect to Vendrel server.");
    }
    return true;
}

// Asks the server for a session; false with the reason in error.
bool openSession(Session& session, ConnectionSettings& settings, const char* organisationId,
                 std::string& error) {
    logPrint(LOG_DEBUG, "buildTCLIService : set username password");
    hive::TOpenSessionReq request;
    request.__set_client_protocol(hive::TProtocolVersion::HIVE_CLI_SERVICE_PROTOCOL_V8);
    request.__set_username(settings.uid != nullptr ? settings.uid : "");
    request.__set_password(settings.pwd != nullptr ? settings.pwd : "");
    request.__set_configuration(sessionConfiguration(settings, organisationId));

    logPrint(LOG_DEBUG, "buildTCLIService : open session");
    std::string failure;
    hive::TOpenSessionResp response;
    bool answered = false;
    try {
        session.client().OpenSession(response, request);
        answered = true;
    } catch (const TApplicationException& refused) {
        failure = refused.what();
    } catch (const sasl::LoginRefused& refused) {  // over HTTP the login comes with the first request
        settings.loginRefused = 1;
        failure = refused.what();
    } catch (const TTransportException& lost) {
        failure = failureText(lost, settings);
    } catch (const TException& malformed) {  // a reply that does not decode says how
        failure = malformed.what();
    } catch (...) {
        failure = "Unable to open session to Vendrel server.";
    }
    platform::wipeSecret(request.password);
    if (!answered || sessionRefused(response, failure)) return failBuild(error, failure);
    session.handle = response.sessionHandle;
    session.opened = true;
    return true;
}

// One GetInfo answer's text; empty when the server refuses the request or
// leaves the value out. A reply that cannot be read fails the connect (thrown).
std::string serverInfo(Session& session, hive::TGetInfoType::type infoType) {
    hive::TGetInfoReq request;
    request.__set_sessionHandle(session.handle);
    request.__set_infoType(infoType);
    hive::TGetInfoResp response;
    try {
        session.client().GetInfo(response, request);
    } catch (const TApplicationException& refused) {
        logPrint(LOG_DEBUG, "buildTCLIService : GetInfo %d refused : %s", int(infoType), refused.what());
        return "";
    }
    if (!statusSucceeded(response.status)) return "";
    return response.infoValue.__isset.stringValue ? response.infoValue.stringValue : "";
}

// Asks the server what product and version it is (SQLGetInfo's SQL_DBMS_NAME
// and SQL_DBMS_VER); false with the reason in error when the reply was lost.
bool askServerInfo(Session& session, ConnectionSettings& settings, std::string& error) {
    try {
        session.dbmsName = serverInfo(session, hive::TGetInfoType::CLI_DBMS_NAME);
        session.dbmsVersion = serverInfo(session, hive::TGetInfoType::CLI_DBMS_VER);
    } catch (const TTransportException& lost) {
        return failBuild(error, failureText(lost, settings));
    } catch (const TException& failure) {
        return failBuild(error, failure.what());
    }
    logPrint(LOG_DEBUG, "buildTCLIService : server %s %s", session.dbmsName.c_str(),
             session.dbmsVersion.c_str());
    return true;
}

// Nobody relaxes the checks of the server's certificate unknowingly: each
// connect that does says so, in the log and to the application.
void warnOfRelaxedChecks(Connection& conn) {
    if (!conn.settings.ssl) return;
    TlsOptions options;
    readTlsOptions(conn.settings, options);
    const std::string relaxed = options.relaxedChecks();
    if (relaxed.empty()) return;
    logPrint(LOG_WARN, "TLS certificate checks relaxed: %s", relaxed.c_str());
    postDiag(conn.diag, SqlState::GeneralWarning, -1, "TLS certificate checks relaxed: %s", relaxed.c_str());
}

}  // namespace

std::unique_ptr<Transport> makeTransport(const ConnectionSettings& settings) {
    if (transportKindOf(settings.transportMode) == TransportKind::Http) {
        // HTTP has no SASL security layer: a QOP that asks for one is not
        // quietly dropped, so requests never go in clear unknowingly.
        if (signOnOf(settings.authMech) == SignOn::Kerberos && qopOf(settings.qop) != Qop::Auth)
            throw TTransportException("QOP=" + std::string(settings.qop) +
                                      " needs TRANSPORTMODE=binary: over HTTP set QOP=auth and SSL=1 to protect the requests");
        return std::make_unique<HttpTransport>(settings);
    }
    std::unique_ptr<Mechanism> mechanism = mechanismFor(settings);
    logPrint(LOG_DEBUG, "buildTCLIService : mechanism %s", mechanism->name());
    if (!mechanism->usesSasl()) return std::make_unique<UnframedTransport>(settings);
    return std::make_unique<SaslFramedTransport>(settings, std::move(mechanism));
}

bool buildConnection(Connection& conn, const ConnectDeadline& deadline, std::string& error,
                     const char* organisationId) {
    std::lock_guard<RequestMutex> lock(conn.requestLock);
    routeThriftOutput();
    conn.settings.loginRefused = 0;
    conn.settings.loginTimedOut = 0;
    platform::startSockets();
    if (const std::string fault = startSaslLibrary(); !fault.empty()) return failBuild(error, fault);

    std::unique_ptr<Transport> transport;
    try {
        transport = makeTransport(conn.settings);
    } catch (const TTransportException& failure) {
        logPrint(LOG_DEBUG, "buildTCLIService : open transport TTransportException : %s", failure.what());
        return failBuild(error, failure.what());
    }
    if (!openTransport(*transport, deadline, conn.settings, error)) return false;
    auto client = std::make_unique<SessionClient>(messageProtocol(*transport));
    auto session = std::make_shared<Session>(std::move(transport), std::move(client));
    if (!openSession(*session, conn.settings, organisationId, error)) return false;
    if (!askServerInfo(*session, conn.settings, error)) return false;

    // The connect as a whole waited at most the login timeout; each request
    // after it, the connection timeout.
    session->transport().startRequests(requestTimeoutSeconds(conn));
    warnOfRelaxedChecks(conn);
    conn.session = std::move(session);
    conn.sessionOpenedBy = platform::processId();
    conn.catalogSourceFound = 0;
    conn.connectionLost = false;
    conn.requestCancelled = false;
    return true;
}

}  // namespace plexor::connection
