#include "connection/socket_transport.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>

#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TSSLSocket.h>
#include <thrift/transport/TVirtualTransport.h>

#include "driver/log.h"

namespace plexor::connection {
using namespace driver;

using apache::thrift::transport::TBufferedTransport;
using apache::thrift::transport::TSocket;
using apache::thrift::transport::TSSLSocketFactory;
using apache::thrift::transport::TTransport;
using apache::thrift::transport::TTransportException;

// Gives each socket wait of the connect only the time its deadline leaves,
// so a server that trickles bytes cannot stretch the connect; once requests
// start, everything passes straight through.
class DeadlineTransport : public apache::thrift::transport::TVirtualTransport<DeadlineTransport> {
  public:
    DeadlineTransport(std::shared_ptr<TTransport> socket, TSocket* tcp)
        : socket_(std::move(socket)), tcp_(tcp) {}

    void bound(const ConnectDeadline& deadline) { deadline_ = deadline; }
    void unbound() { deadline_.reset(); }

    bool isOpen() const override { return socket_->isOpen(); }
    bool peek() override { return socket_->peek(); }
    void open() override {
        limitWaits();
        socket_->open();
    }
    void close() override { socket_->close(); }
    uint32_t read(uint8_t* buffer, uint32_t length) {
        limitWaits();
        return socket_->read(buffer, length);
    }
    void write(const uint8_t* buffer, uint32_t length) {
        limitWaits();
        socket_->write(buffer, length);
    }
    void flush() override {
        limitWaits();
        socket_->flush();
    }
    const std::string getOrigin() const override { return socket_->getOrigin(); }

  private:
    void limitWaits() {
        if (!deadline_ || tcp_ == nullptr) return;
        if (deadline_->expired()) {
            throw TTransportException(
                TTransportException::TIMED_OUT,
                "the connect took more than " + std::to_string(deadline_->seconds()) + " s (timed out)");
        }
        const int left = int(deadline_->remaining().count());
        tcp_->setConnTimeout(left);
        tcp_->setRecvTimeout(left);
        tcp_->setSendTimeout(left);
    }

    std::shared_ptr<TTransport> socket_;
    TSocket* tcp_;
    std::optional<ConnectDeadline> deadline_;
};

namespace {

// Trusts the certificates of a file, or without one the system's trusted
// certificates (OpenSSL's default paths), as other TLS clients do. The
// factory's access manager checks the server's name against its certificate.
class TrustingSocketFactory : public TSSLSocketFactory {
  public:
    void trust(const char* certificateFile) {
        if (certificateFile != nullptr && *certificateFile != '\0') {
            loadTrustedCertificates(certificateFile);
        } else if (SSL_CTX_set_default_verify_paths(ctx_->get()) != 1) {
            throw apache::thrift::transport::TSSLException(
                "The system's trusted certificates cannot be read");
        }
    }
};

// Kept on purpose: the log lines name the routine of earlier releases
// ("buildSocket"); support scripts search logs for them.
std::shared_ptr<TTransport> openSocket(const ConnectionSettings& settings) {
    const std::string host = settings.server != nullptr ? settings.server : "";
    if (!settings.ssl) {
        logPrint(LOG_DEBUG, "buildSocket : plain socket");
        return std::make_shared<TSocket>(host, settings.port, sasl::saslTransportConfiguration());
    }
    logPrint(LOG_DEBUG, "buildSocket : ssl socket : %s", settings.certPath != nullptr ? settings.certPath : "");
    TrustingSocketFactory factory;
    factory.trust(settings.certPath);
    logPrint(LOG_DEBUG, "buildSocket : certificate loaded");
    std::shared_ptr<TTransport> socket = factory.createSocket(host, settings.port);
    socket->setConfiguration(sasl::saslTransportConfiguration());
    return socket;
}

// Thrift's socket timeouts are in milliseconds, 0 for none.
int milliseconds(int32_t seconds) { return seconds > INT32_MAX / 1000 ? INT32_MAX : seconds * 1000; }

}  // namespace

SocketStream::SocketStream(const ConnectionSettings& settings)
    : socket_(openSocket(settings)),
      tcp_(dynamic_cast<TSocket*>(socket_.get())),
      bounded_(std::make_shared<DeadlineTransport>(socket_, tcp_)),
      buffered_(std::make_shared<TBufferedTransport>(bounded_, sasl::kSocketReadBuffer, sasl::kSocketReadBuffer,
                                                     sasl::saslTransportConfiguration())) {}

SocketStream::~SocketStream() { close(); }

void SocketStream::open(const ConnectDeadline& deadline) {
    bounded_->bound(deadline);
    buffered_->open();
    if (tcp_ != nullptr) fd_ = tcp_->getSocketFD();
}

void SocketStream::startRequests(int32_t requestSeconds) {
    bounded_->unbound();
    if (tcp_ == nullptr) return;
    tcp_->setRecvTimeout(milliseconds(requestSeconds));
    tcp_->setSendTimeout(milliseconds(requestSeconds));
}

bool SocketStream::replyWaiting(std::chrono::milliseconds wait) const {
    pollfd socket{fd_, POLLIN, 0};
    return socket.fd >= 0 && ::poll(&socket, 1, int(wait.count())) > 0;
}

void SocketStream::interrupt() {
    const int socket = fd_;
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

void SocketStream::close() {
    fd_ = -1;
    try {
        buffered_->close();
    } catch (const std::exception&) {
        // The socket is released with the stream either way.
    }
}

void SocketTransport::close() {
    markDead();
    stream_.close();
}

SaslFramedTransport::SaslFramedTransport(const ConnectionSettings& settings, std::unique_ptr<Mechanism> mechanism)
    : SocketTransport(settings),
      mechanism_(std::move(mechanism)),
      sasl_(std::make_shared<sasl::TSaslClientTransport>(
          mechanism_->saslClient(settings.server != nullptr ? settings.server : ""), stream_.bytes())) {}

void SaslFramedTransport::open(const ConnectDeadline& deadline) {
    guarded([&] {
        stream_.open(deadline);
        sasl_->open();
    });
}

void SaslFramedTransport::send(const uint8_t* message, uint32_t length) {
    guarded([&] {
        if (SecurityLayer* layer = mechanism_->securityLayer()) {
            layer->wrap(message, length, wrapped_);
            message = wrapped_.data();
            length = uint32_t(wrapped_.size());
        }
        sasl_->write(message, length);
        sasl_->flush();
    });
}

void SaslFramedTransport::receive(std::vector<uint8_t>& frame) {
    guarded([&] {
        sasl_->readFrame(frame);
        if (SecurityLayer* layer = mechanism_->securityLayer()) layer->unwrap(frame);
    });
}

namespace {

using apache::thrift::protocol::TType;

// Reads one binary-protocol message off a stream into frame, its end found
// by walking its fields as the bytes come. Every length is bounded by the
// frame limit, and nesting by a depth no real reply comes near.
class MessageWalk {
  public:
    MessageWalk(TTransport& in, std::vector<uint8_t>& frame) : in_(in), frame_(frame) { frame_.clear(); }

    void message() {
        const int32_t header = int32_t(u32());
        // Strict binary protocol: the version in the high half, the type in the low byte.
        if ((uint32_t(header) & 0xffff0000u) != 0x80010000u)
            throw TTransportException(TTransportException::CORRUPTED_DATA, "the reply is no Thrift message");
        take(u32());  // the method name
        take(4);      // the sequence id
        value(apache::thrift::protocol::T_STRUCT, 0);
    }

  private:
    static constexpr int kMaxDepth = 64;

    const uint8_t* take(uint32_t length) {
        const size_t held = frame_.size();
        if (length > sasl::kMaxFrameBytes - held)
            throw TTransportException(TTransportException::CORRUPTED_DATA,
                                      "a reply runs past " + std::to_string(sasl::kMaxFrameBytes) + " bytes");
        frame_.resize(held + length);
        in_.readAll(frame_.data() + held, length);
        return frame_.data() + held;
    }
    uint8_t u8() { return *take(1); }
    uint32_t u32() {
        const uint8_t* at = take(4);
        return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
    }

    void value(uint8_t type, int depth) {
        if (depth > kMaxDepth)
            throw TTransportException(TTransportException::CORRUPTED_DATA, "a reply nests too deep");
        switch (TType(type)) {
            case apache::thrift::protocol::T_BOOL:
            case apache::thrift::protocol::T_BYTE: take(1); return;
            case apache::thrift::protocol::T_I16: take(2); return;
            case apache::thrift::protocol::T_I32: take(4); return;
            case apache::thrift::protocol::T_I64:
            case apache::thrift::protocol::T_DOUBLE: take(8); return;
            case apache::thrift::protocol::T_STRING: take(u32()); return;
            case apache::thrift::protocol::T_STRUCT: fields(depth); return;
            case apache::thrift::protocol::T_MAP: {
                const uint8_t key = u8(), mapped = u8();
                for (uint32_t n = u32(); n > 0; --n) {
                    value(key, depth + 1);
                    value(mapped, depth + 1);
                }
                return;
            }
            case apache::thrift::protocol::T_SET:
            case apache::thrift::protocol::T_LIST: {
                const uint8_t element = u8();
                for (uint32_t n = u32(); n > 0; --n) value(element, depth + 1);
                return;
            }
            default:
                throw TTransportException(TTransportException::CORRUPTED_DATA,
                                          "a reply holds a value of unknown type " + std::to_string(type));
        }
    }

    void fields(int depth) {
        for (uint8_t type = u8(); type != apache::thrift::protocol::T_STOP; type = u8()) {
            take(2);  // the field id
            value(type, depth + 1);
        }
    }

    TTransport& in_;
    std::vector<uint8_t>& frame_;
};

}  // namespace

void UnframedTransport::send(const uint8_t* message, uint32_t length) {
    guarded([&] {
        stream_.bytes()->write(message, length);
        stream_.bytes()->flush();
    });
}

void UnframedTransport::receive(std::vector<uint8_t>& frame) {
    guarded([&] { MessageWalk(*stream_.bytes(), frame).message(); });
}

}  // namespace plexor::connection
