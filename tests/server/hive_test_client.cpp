#include "hive_test_client.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSSLSocket.h>

#include <stdexcept>

namespace plexor::test {

using namespace apache::thrift;

namespace {

const int32_t kMaxUnframedString = 16 * 1024 * 1024;

void sendMessage(transport::TTransport& socket, uint8_t status, const std::string& payload) {
    std::string message(1, static_cast<char>(status));
    uint32_t length = static_cast<uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) message += static_cast<char>(length >> shift);
    message += payload;
    socket.write(reinterpret_cast<const uint8_t*>(message.data()), static_cast<uint32_t>(message.size()));
    socket.flush();
}

}  // namespace

SaslAnswer saslPlainLogin(transport::TTransport& socket, const std::string& authzid, const std::string& user,
                          const std::string& password) {
    sendMessage(socket, 1, "PLAIN");
    sendMessage(socket, 2, authzid + '\0' + user + '\0' + password);
    uint8_t header[5];
    socket.readAll(header, sizeof header);
    SaslAnswer answer;
    answer.status = header[0];
    uint32_t length =
        (uint32_t{header[1]} << 24) | (uint32_t{header[2]} << 16) | (uint32_t{header[3]} << 8) | header[4];
    answer.payload.resize(length);
    if (length) socket.readAll(reinterpret_cast<uint8_t*>(&answer.payload[0]), length);
    return answer;
}

HiveTestClient::HiveTestClient(const std::string& host, int port, const std::string& user,
                               const std::string& password, const std::string& caFile, ClientSasl sasl)
    : user_(user), password_(password) {
    std::shared_ptr<transport::TSocket> socket;
    if (caFile.empty()) {
        socket = std::make_shared<transport::TSocket>(host, port);
    } else {
        auto factory = std::make_shared<transport::TSSLSocketFactory>();
        factory->loadTrustedCertificates(caFile.c_str());
        factory->authenticate(true);
        socket = factory->createSocket(host, port);
    }
    socket->setConnTimeout(kReplyTimeoutMs);
    socket->setRecvTimeout(kReplyTimeoutMs);
    socket->open();
    socket_ = socket;
    if (sasl == ClientSasl::None) {
        // No frame bounds an unframed reply's strings: the limit keeps a garbled
        // length from making the client allocate gigabytes before it fails.
        client_ = std::make_shared<hive::TCLIServiceClient>(
            std::make_shared<protocol::TBinaryProtocol>(socket_, kMaxUnframedString, 0, false, true));
        return;
    }
    SaslAnswer answer = saslPlainLogin(*socket_, "", user, password);
    if (answer.status != 5) throw std::runtime_error("SASL refused: " + answer.payload);
    auto framed = std::make_shared<transport::TFramedTransport>(
        socket_, std::make_shared<TConfiguration>(1 << 30, 1 << 30));
    client_ = std::make_shared<hive::TCLIServiceClient>(std::make_shared<protocol::TBinaryProtocol>(framed));
}

hive::TSessionHandle HiveTestClient::openSession(hive::TProtocolVersion::type protocol,
                                                 const std::map<std::string, std::string>& configuration) {
    hive::TOpenSessionReq req;
    req.client_protocol = protocol;
    req.__set_username(user_);
    req.__set_password(password_);
    req.__set_configuration(configuration);
    hive::TOpenSessionResp resp;
    client_->OpenSession(resp, req);
    if (resp.status.statusCode != hive::TStatusCode::SUCCESS_STATUS)
        throw std::runtime_error("OpenSession failed: " + resp.status.errorMessage);
    return resp.sessionHandle;
}

hive::TExecuteStatementResp HiveTestClient::execute(const hive::TSessionHandle& session,
                                                    const std::string& statement, bool async) {
    hive::TExecuteStatementReq req;
    req.sessionHandle = session;
    req.statement = statement;
    req.__set_runAsync(async);
    hive::TExecuteStatementResp resp;
    client_->ExecuteStatement(resp, req);
    return resp;
}

hive::TGetOperationStatusResp HiveTestClient::waitForEnd(const hive::TOperationHandle& operation) {
    hive::TGetOperationStatusReq req;
    req.operationHandle = operation;
    hive::TGetOperationStatusResp resp;
    do {
        client_->GetOperationStatus(resp, req);
    } while (resp.status.statusCode == hive::TStatusCode::SUCCESS_STATUS &&
             (resp.operationState == hive::TOperationState::INITIALIZED_STATE ||
              resp.operationState == hive::TOperationState::RUNNING_STATE));
    return resp;
}

hive::TFetchResultsResp HiveTestClient::fetch(const hive::TOperationHandle& operation, int64_t maxRows,
                                              hive::TFetchOrientation::type orientation) {
    hive::TFetchResultsReq req;
    req.operationHandle = operation;
    req.orientation = orientation;
    req.maxRows = maxRows;
    hive::TFetchResultsResp resp;
    client_->FetchResults(resp, req);
    return resp;
}

}  // namespace plexor::test
