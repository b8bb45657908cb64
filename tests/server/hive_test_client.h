#pragma once
// A small HiveServer2 client for the server's own tests: the SASL PLAIN
// exchange written out by hand, then TCLIService over framed Thrift (the data
// frames of the SASL transport are Thrift's frames); or, as HiveServer2's
// NOSASL clients do, TCLIService unframed straight on the socket.
#include <thrift/transport/TSocket.h>

#include <memory>
#include <string>

#include "TCLIService.h"

namespace plexor::test {

namespace hive = apache::hive::service::rpc::thrift;

struct SaslAnswer {
    int status = 0;  // 5 COMPLETE, 3 BAD, 4 ERROR
    std::string payload;
};

// Sends START "PLAIN" and OK with the PLAIN response; returns the server's answer.
SaslAnswer saslPlainLogin(apache::thrift::transport::TTransport& socket, const std::string& authzid,
                          const std::string& user, const std::string& password);

enum class ClientSasl { Plain, None };

class HiveTestClient {
  public:
    // Connects and, with SASL, logs in; throws std::runtime_error when the
    // server refuses. With caFile set the connection is TLS, trusting that
    // certificate file. Every wait for the server ends after kReplyTimeoutMs
    // with a TTransportException of type TIMED_OUT.
    HiveTestClient(const std::string& host, int port, const std::string& user, const std::string& password,
                   const std::string& caFile = "", ClientSasl sasl = ClientSasl::Plain);
    static constexpr int kReplyTimeoutMs = 30000;

    hive::TCLIServiceClient& cli() { return *client_; }
    apache::thrift::transport::TTransport& socket() { return *socket_; }

    // OpenSession with the client's user and password, as Hive's clients send them.
    hive::TSessionHandle openSession(
        hive::TProtocolVersion::type protocol = hive::TProtocolVersion::HIVE_CLI_SERVICE_PROTOCOL_V8,
        const std::map<std::string, std::string>& configuration = {});
    // ExecuteStatement; the response as it came.
    hive::TExecuteStatementResp execute(const hive::TSessionHandle& session, const std::string& statement,
                                        bool async = true);
    // Polls until the operation leaves INITIALIZED/RUNNING; returns the last status answer.
    hive::TGetOperationStatusResp waitForEnd(const hive::TOperationHandle& operation);
    hive::TFetchResultsResp fetch(
        const hive::TOperationHandle& operation, int64_t maxRows,
        hive::TFetchOrientation::type orientation = hive::TFetchOrientation::FETCH_NEXT);

  private:
    std::string user_;
    std::string password_;
    std::shared_ptr<apache::thrift::transport::TTransport> socket_;
    std::shared_ptr<hive::TCLIServiceClient> client_;
};

}  // namespace plexor::test
