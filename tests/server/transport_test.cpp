// The wire below TCLIService: the SASL negotiation or its absence (NOSASL),
// TLS and the faults that break frames or connections.
#include <gtest/gtest.h>
#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>

#include <functional>

#include "hive_test_client.h"
#include "test_server.h"

using namespace plexor::test;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TSocket;
using apache::thrift::transport::TTransportException;

namespace {

TestServerOptions aliceOnly() {
    TestServerOptions options;
    options.user = "alice";
    options.password = "s3cret";
    return options;
}

struct LoginCase {
    const char* authzid;
    const char* user;
    const char* password;
    int status;  // 5 COMPLETE, 3 BAD
};

TEST(SaslNegotiation, AcceptsOnlyTheConfiguredLogin) {
    TestServer server(aliceOnly());
    const LoginCase cases[] = {
        {"", "alice", "s3cret", 5}, {"alice", "alice", "s3cret", 5},
        {"", "alice", "wrong", 3},  {"", "bob", "s3cret", 3},
        {"", "alice", "", 3},       {"bob", "alice", "s3cret", 3},  // acting as another user
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(std::string(c.authzid) + "/" + c.user + "/" + c.password);
        TSocket socket(server.host(), server.port());
        socket.open();
        SaslAnswer answer = saslPlainLogin(socket, c.authzid, c.user, c.password);
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 3) {
            EXPECT_EQ(answer.payload, "Error validating the login");
            uint8_t byte;
            EXPECT_EQ(socket.read(&byte, 1), 0u) << "the server closes after BAD";
        }
    }
}

TEST(SaslNegotiation, FaultOptionAnswersError) {
    TestServerOptions options;
    options.extraArgs = {"--fault-sasl-error"};
    TestServer server(options);
    TSocket socket(server.host(), server.port());
    socket.open();
    EXPECT_EQ(saslPlainLogin(socket, "", "anyone", "x").status, 4);
}

TEST(SaslNegotiation, RefusesAnotherMechanism) {
    TestServer server;
    TSocket socket(server.host(), server.port());
    socket.open();
    const uint8_t start[] = {1, 0, 0, 0, 6, 'G', 'S', 'S', 'A', 'P', 'I'};
    socket.write(start, sizeof start);
    socket.flush();
    uint8_t status;
    socket.readAll(&status, 1);
    EXPECT_EQ(status, 3);
}

std::string bigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

struct OversizedCase {
    const char* what;
    std::string message;  // a Thrift call that announces more than any request frame holds
};

// A few bytes that announce a huge string or list end the connection at once:
// the server neither allocates what they announce nor waits for it.
TEST(RequestFrames, AnnouncedSizesBeyondTheFrameEndTheConnection) {
    const std::string call = bigEndian(0x80010001u);  // strict binary protocol, CALL
    const OversizedCase cases[] = {
        {"method name", call + bigEndian(16u * 1024 * 1024 + 1)},
        {"list of table types", call + bigEndian(9) + "GetTables" + bigEndian(1) +
                                    std::string("\x0c\x00\x01", 3) +      // field 1: the request
                                    std::string("\x0f\x00\x05\x0b", 4) +  // field 5: list<string>
                                    bigEndian(4u * 1024 * 1024 + 1)},
    };
    TestServer server;
    for (const OversizedCase& c : cases) {
        SCOPED_TRACE(c.what);
        TSocket socket(server.host(), server.port());
        socket.setRecvTimeout(5000);
        socket.open();
        ASSERT_EQ(saslPlainLogin(socket, "", "u", "p").status, 5);
        std::string frame = bigEndian(static_cast<uint32_t>(c.message.size())) + c.message;
        socket.write(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<uint32_t>(frame.size()));
        socket.flush();
        uint8_t byte;
        EXPECT_EQ(socket.read(&byte, 1), 0u) << "the server closes the connection";
    }
    HiveTestClient client(server.host(), server.port(), "u", "p");
    EXPECT_NO_THROW(client.openSession());
}

TEST(TlsListener, ServesSessionsOverTls) {
    TestServerOptions options = aliceOnly();
    options.tls = true;
    TestServer server(options);
    HiveTestClient client(server.host(), server.port(), "alice", "s3cret", tlsFile("ca.pem"));
    hive::TSessionHandle session = client.openSession();
    hive::TExecuteStatementResp executed =
        client.execute(session, "SELECT c_string FROM all_types WHERE id = 2");
    client.waitForEnd(executed.operationHandle);
    EXPECT_EQ(client.fetch(executed.operationHandle, 10).results.columns.at(0).stringVal.values.at(0),
              "Grüße, 東京 ✓ 😀");
}

// HiveServer2's NOSASL over TCP and over TLS: unframed Thrift on the socket,
// and no login at the transport (the user comes with OpenSession, the password
// may be empty even where --user and --password are set).
class NoSaslListener : public ::testing::TestWithParam<bool> {};

TEST_P(NoSaslListener, ServesStatementsUnframed) {
    TestServerOptions options = aliceOnly();
    options.saslMechanism = "NONE";
    options.tls = GetParam();
    options.record = true;
    TestServer server(options);
    HiveTestClient client(server.host(), server.port(), "alice", "", options.tls ? tlsFile("ca.pem") : "",
                          ClientSasl::None);
    hive::TSessionHandle session = client.openSession();
    hive::TExecuteStatementResp executed =
        client.execute(session, "SELECT c_string FROM all_types WHERE id = 2");
    ASSERT_EQ(executed.status.statusCode, hive::TStatusCode::SUCCESS_STATUS) << executed.status.errorMessage;
    client.waitForEnd(executed.operationHandle);
    EXPECT_EQ(client.fetch(executed.operationHandle, 10).results.columns.at(0).stringVal.values.at(0),
              "Grüße, 東京 ✓ 😀");

    // A request longer than what the server reads from the socket at a time.
    const std::string text(200000, 'x');
    executed = client.execute(session, "SELECT length('" + text + "')");
    ASSERT_EQ(executed.status.statusCode, hive::TStatusCode::SUCCESS_STATUS) << executed.status.errorMessage;
    client.waitForEnd(executed.operationHandle);
    EXPECT_EQ(client.fetch(executed.operationHandle, 10).results.columns.at(0).i64Val.values.at(0), 200000);

    std::vector<std::string> opened = server.requests("OpenSession");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("\"user\":\"alice\""), std::string::npos) << opened[0];
}

INSTANTIATE_TEST_SUITE_P(Transports, NoSaslListener, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Tls" : "Tcp";
                         });

// Whether the call failed because the server closed the connection or sent
// what the client cannot read, not because the client gave up waiting.
bool failsWithoutWaiting(const std::function<void()>& call) {
    try {
        call();
        return false;
    } catch (const TTransportException& e) {
        return e.getType() != TTransportException::TIMED_OUT;
    } catch (const apache::thrift::TException&) {
        return true;
    }
}

// A client of the other mechanism is not understood, and finds out at once.
TEST(NoSaslListener, MismatchedClientsFailInsteadOfWaiting) {
    TestServerOptions options;
    options.saslMechanism = "NONE";
    TestServer noSasl(options);
    TSocket socket(noSasl.host(), noSasl.port());
    socket.setRecvTimeout(5000);
    socket.open();
    EXPECT_TRUE(failsWithoutWaiting([&] { saslPlainLogin(socket, "", "u", "p"); }))
        << "SASL client, NOSASL server";

    TestServer plain;
    HiveTestClient client(plain.host(), plain.port(), "u", "p", "", ClientSasl::None);
    EXPECT_TRUE(failsWithoutWaiting([&] { client.openSession(); })) << "NOSASL client, SASL server";
}

TEST(OpenSessionFault, AnswersErrorStatusOrException) {
    TestServerOptions errorOptions;
    errorOptions.extraArgs = {"--fault-open-session", "error"};
    TestServer refusing(errorOptions);
    HiveTestClient client(refusing.host(), refusing.port(), "u", "p");
    EXPECT_THROW(client.openSession(), std::runtime_error);

    TestServerOptions exceptionOptions;
    exceptionOptions.extraArgs = {"--fault-open-session", "exception"};
    TestServer throwing(exceptionOptions);
    HiveTestClient other(throwing.host(), throwing.port(), "u", "p");
    EXPECT_THROW(other.openSession(), apache::thrift::TApplicationException);
}

// How each directive shows on the operation it targets.
enum class Seen { ErrorStatus, Exception, TransportFailure, GarbledReply };

struct DirectiveCase {
    const char* directive;
    const char* target;  // the call that must show the fault
    Seen seen;
    const char* saslMechanism = "";  // "NONE": the server and the client go without SASL
};

class FaultDirective : public ::testing::TestWithParam<DirectiveCase> {};

// Calls one operation on the finished statement's handle and reports what came back.
Seen callOnce(HiveTestClient& client, const std::string& target, const hive::TOperationHandle& operation) {
    try {
        hive::TStatus status;
        if (target == "FetchResults") {
            status = client.fetch(operation, 10).status;
        } else if (target == "GetResultSetMetadata") {
            hive::TGetResultSetMetadataReq req;
            req.operationHandle = operation;
            hive::TGetResultSetMetadataResp resp;
            client.cli().GetResultSetMetadata(resp, req);
            status = resp.status;
        } else if (target == "GetOperationStatus") {
            status = client.waitForEnd(operation).status;
        } else {
            hive::TCloseOperationReq req;
            req.operationHandle = operation;
            hive::TCloseOperationResp resp;
            client.cli().CloseOperation(resp, req);
            status = resp.status;
        }
        EXPECT_EQ(status.statusCode, hive::TStatusCode::ERROR_STATUS) << "the fault did not show";
        EXPECT_EQ(status.errorCode, 7001);
        EXPECT_EQ(status.sqlState, "HY001");
        EXPECT_EQ(status.errorMessage, "no memory left");
        return Seen::ErrorStatus;
    } catch (const apache::thrift::TApplicationException& e) {
        EXPECT_STREQ(e.what(), "server fell over");
        return Seen::Exception;
    } catch (const TTransportException& e) {
        EXPECT_NE(e.getType(), TTransportException::TIMED_OUT) << "the server neither answered nor closed";
        return Seen::TransportFailure;
    } catch (const TProtocolException&) {
        return Seen::GarbledReply;
    }
}

TEST_P(FaultDirective, HitsTheNamedCallOnly) {
    const DirectiveCase& c = GetParam();
    TestServerOptions options;
    options.saslMechanism = c.saslMechanism;
    TestServer server(options);
    const bool sasl = options.saslMechanism != "NONE";
    HiveTestClient client(server.host(), server.port(), "u", "p", "",
                          sasl ? ClientSasl::Plain : ClientSasl::None);
    hive::TSessionHandle session = client.openSession();
    hive::TExecuteStatementResp executed = client.execute(
        session, std::string("-- plexor:") + c.directive + "\nSELECT * FROM plexor_synthetic(30)");
    ASSERT_EQ(executed.status.statusCode, hive::TStatusCode::SUCCESS_STATUS) << executed.status.errorMessage;
    const std::string target = c.target;
    if (target != "GetOperationStatus") {
        ASSERT_EQ(client.waitForEnd(executed.operationHandle).operationState,
                  hive::TOperationState::FINISHED_STATE);
    }
    if (target == "FetchResults") {  // the directives aim at the second block
        hive::TFetchResultsResp first = client.fetch(executed.operationHandle, 10);
        ASSERT_EQ(first.status.statusCode, hive::TStatusCode::SUCCESS_STATUS);
    }
    EXPECT_EQ(callOnce(client, target, executed.operationHandle), c.seen);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultDirective,
    ::testing::Values(
        DirectiveCase{"fail FetchResults#2 7001 HY001 no memory left", "FetchResults", Seen::ErrorStatus},
        DirectiveCase{"exception FetchResults#2 server fell over", "FetchResults", Seen::Exception},
        DirectiveCase{"drop FetchResults#2", "FetchResults", Seen::TransportFailure},
        DirectiveCase{"frame FetchResults#2 negative", "FetchResults", Seen::TransportFailure},
        DirectiveCase{"frame FetchResults#2 huge", "FetchResults", Seen::TransportFailure},
        DirectiveCase{"frame FetchResults#2 empty", "FetchResults", Seen::TransportFailure},
        DirectiveCase{"fail GetResultSetMetadata 7001 HY001 no memory left", "GetResultSetMetadata",
                      Seen::ErrorStatus},
        DirectiveCase{"fail GetOperationStatus 7001 HY001 no memory left", "GetOperationStatus",
                      Seen::ErrorStatus},
        DirectiveCase{"exception CloseOperation server fell over", "CloseOperation", Seen::Exception}));

// Without frames a spoiled reply is garbled or cut short where its message
// header stands; the other directives work as they do over SASL.
INSTANTIATE_TEST_SUITE_P(
    NoSaslFaults, FaultDirective,
    ::testing::Values(
        DirectiveCase{"fail FetchResults#2 7001 HY001 no memory left", "FetchResults", Seen::ErrorStatus,
                      "NONE"},
        DirectiveCase{"exception FetchResults#2 server fell over", "FetchResults", Seen::Exception, "NONE"},
        DirectiveCase{"drop FetchResults#2", "FetchResults", Seen::TransportFailure, "NONE"},
        DirectiveCase{"frame FetchResults#2 negative", "FetchResults", Seen::GarbledReply, "NONE"},
        DirectiveCase{"frame FetchResults#2 huge", "FetchResults", Seen::GarbledReply, "NONE"},
        DirectiveCase{"frame FetchResults#2 empty", "FetchResults", Seen::TransportFailure, "NONE"}));

TEST(FaultDirectives, NegativeFrameLengthReachesTheClientAsSent) {
    TestServer server;
    HiveTestClient client(server.host(), server.port(), "u", "p");
    hive::TSessionHandle session = client.openSession();
    hive::TExecuteStatementResp executed =
        client.execute(session, "-- plexor:frame GetOperationStatus negative\nSELECT 1");
    try {
        client.waitForEnd(executed.operationHandle);
        FAIL() << "no transport failure";
    } catch (const TTransportException& e) {
        EXPECT_NE(std::string(e.what()).find("negative"), std::string::npos) << e.what();
    }
}

TEST(FaultDirectives, MalformedDirectiveIsRefusedWithItsReason) {
    TestServer server;
    HiveTestClient client(server.host(), server.port(), "u", "p");
    hive::TSessionHandle session = client.openSession();
    hive::TExecuteStatementResp executed = client.execute(session, "-- plexor:fail Fetch\nSELECT 1");
    EXPECT_EQ(executed.status.statusCode, hive::TStatusCode::ERROR_STATUS);
    EXPECT_NE(executed.status.errorMessage.find("unknown operation \"Fetch\""), std::string::npos);
}

}  // namespace
