#include "thrift_listener.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TSSLServerSocket.h>
#include <thrift/transport/TSSLSocket.h>
#include <thrift/transport/TTransportException.h>

#include <chrono>
#include <cstdio>

#include "frame_transport.h"
#include "sasl_negotiation.h"

namespace testserver {

using apache::thrift::transport::TTransport;
using apache::thrift::transport::TTransportException;

namespace {

// Thrift's factory, with its OpenSSL context within reach for what it has no call for.
class TlsServerFactory : public apache::thrift::transport::TSSLSocketFactory {
  public:
    SSL_CTX* context() { return ctx_->get(); }
};

const int32_t kMaxStringBytes = static_cast<int32_t>(kMaxRequestFrame);
// Requests hold lists of strings and structs: four bytes an entry at the least.
const int32_t kMaxListEntries = static_cast<int32_t>(kMaxRequestFrame / 4);

}  // namespace

ThriftListener::ThriftListener(ServerContext& server) : server_(server) {}

ThriftListener::~ThriftListener() { stop(); }

int ThriftListener::start() {
    const ServerOptions& options = server_.options;
    prepareSaslServer(options);
    if (!options.tlsCert.empty()) {
        auto factory = std::make_shared<TlsServerFactory>();
        factory->loadCertificate(options.tlsCert.c_str());
        factory->loadPrivateKey(options.tlsKey.c_str());
        // Without a client CA, clients bring no certificate.
        factory->authenticate(!options.tlsClientCa.empty());
        if (!options.tlsClientCa.empty()) factory->loadTrustedCertificates(options.tlsClientCa.c_str());
        if (!options.tlsMaxVersion.empty()) SSL_CTX_set_max_proto_version(factory->context(), TLS1_2_VERSION);
        socket_ = std::make_shared<apache::thrift::transport::TSSLServerSocket>(options.host, options.port,
                                                                                factory);
    } else {
        socket_ = std::make_shared<apache::thrift::transport::TServerSocket>(options.host, options.port);
    }
    socket_->listen();
    acceptor_ = std::thread([this] { acceptLoop(); });
    return socket_->getPort();
}

void ThriftListener::stop() {
    if (!acceptor_.joinable()) return;
    stopping_ = true;
    socket_->interrupt();
    acceptor_.join();
    socket_->interruptChildren();
    std::lock_guard<std::mutex> lock(mutex_);
    for (Connection& connection : connections_) connection.thread.join();
    connections_.clear();
    socket_->close();
}

void ThriftListener::acceptLoop() {
    while (!stopping_) {
        std::shared_ptr<TTransport> client;
        try {
            client = socket_->accept();
        } catch (const TTransportException& e) {
            if (stopping_ || e.getType() == TTransportException::INTERRUPTED) break;
            std::fprintf(stderr, "vendrel-testserver: accept failed: %s\n", e.what());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        joinFinished();
        std::lock_guard<std::mutex> lock(mutex_);
        Connection& connection = connections_.emplace_back();
        connection.thread = std::thread([this, client, &connection] {
            serve(client);
            connection.done = true;
        });
    }
}

void ThriftListener::joinFinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->done) {
            it->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void ThriftListener::serveCalls(std::shared_ptr<TTransport> socket, ConnectionState& connection,
                                SaslLogin* login) {
    const bool sasl = login != nullptr;
    auto transport = std::make_shared<ServerTransport>(socket, connection,
                                                       sasl ? Framing::SaslFrames : Framing::Unframed, login);
    // Bound to the transport's own type, so values are written without a virtual call each.
    // No string or list of a request is longer than kMaxRequestFrame: the limits keep a few
    // bytes that announce a huge one from making the server allocate it. Without SASL the
    // messages must be versioned, as every HiveServer2 client writes them: a SASL client's
    // START then ends the connection at once instead of reading as the length of a 16 MiB
    // method name the server would wait for.
    auto protocol = std::make_shared<apache::thrift::protocol::TBinaryProtocolT<ServerTransport>>(
        transport, kMaxStringBytes, kMaxListEntries, !sasl, true);
    auto handler = std::make_shared<CliService>(server_, connection);
    hive::TCLIServiceProcessor processor(handler);
    while (processor.process(protocol, protocol, nullptr)) {}
}

void ThriftListener::serve(std::shared_ptr<TTransport> socket) {
    try {
        ConnectionState connection;
        // HiveServer2's NOSASL checks no login on the transport.
        if (server_.options.saslMechanism == SaslMechanism::None) {
            serveCalls(socket, connection, nullptr);
        } else if (SaslLogin login; negotiateSasl(*socket, server_.options, login)) {
            connection.principal = login.principal();
            serveCalls(socket, connection, &login);
        }
    } catch (const TTransportException& e) {
        // The client went away, or the reply was spoiled on purpose.
        if (e.getType() != TTransportException::END_OF_FILE &&
            e.getType() != TTransportException::INTERRUPTED && e.getType() != TTransportException::NOT_OPEN)
            std::fprintf(stderr, "vendrel-testserver: connection ended: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vendrel-testserver: connection ended: %s\n", e.what());
    }
    try {
        socket->close();
    } catch (const std::exception&) {}
}

}  // namespace testserver
