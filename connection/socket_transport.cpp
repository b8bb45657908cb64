#include "connection/socket_transport.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TSSLSocket.h>
#include <thrift/transport/TVirtualTransport.h>

#include "connection/tls_options.h"
#include "driver/log.h"
#include "platform/platform.h"

namespace plexor::connection {
using namespace driver;

using apache::thrift::transport::AccessManager;
using apache::thrift::transport::TBufferedTransport;
using apache::thrift::transport::TSocket;
using apache::thrift::transport::TSSLException;
using apache::thrift::transport::TSSLSocketFactory;
using apache::thrift::transport::TTransport;
using apache::thrift::transport::TTransportException;

struct TlsState {
    TlsOptions options;
    PeerCertificate peer;
};

// Gives each socket wait of the connect only the time its deadline leaves,
// so a server that trickles bytes cannot stretch the connect; once requests
// start, everything passes straight through. A TLS failure (the handshake
// runs on the first write, a refusal of the client's certificate may come
// with the first read) leaves it in plain words. OpenSSL writes the socket
// itself, without MSG_NOSIGNAL (a read may write too, and so does the close):
// under TLS every step holds SIGPIPE back, so a server that has closed the
// connection fails the step instead of ending the application.
class DeadlineTransport : public apache::thrift::transport::TVirtualTransport<DeadlineTransport> {
  public:
    DeadlineTransport(std::shared_ptr<TTransport> socket, TSocket* tcp, const TlsState* tls)
        : socket_(std::move(socket)), tcp_(tcp), tls_(tls) {}

    void bound(const ConnectDeadline& deadline) { deadline_ = deadline; }
    void unbound() { deadline_.reset(); }

    bool isOpen() const override { return socket_->isOpen(); }
    bool peek() override { return socket_->peek(); }
    void open() override {
        limitWaits();
        worded([&] { socket_->open(); });
    }
    void close() override {
        worded([&] { socket_->close(); });
    }
    uint32_t read(uint8_t* buffer, uint32_t length) {
        limitWaits();
        return worded([&] { return socket_->read(buffer, length); });
    }
    void write(const uint8_t* buffer, uint32_t length) {
        limitWaits();
        worded([&] { socket_->write(buffer, length); });
    }
    void flush() override {
        limitWaits();
        worded([&] { socket_->flush(); });
    }
    const std::string getOrigin() const override { return socket_->getOrigin(); }

  private:
    template <typename Step>
    auto worded(Step&& step) -> decltype(step()) {
        std::optional<platform::SigpipeHeld> held;
        if (tls_ != nullptr) held.emplace();
        try {
            return step();
        } catch (const TSSLException& failure) {
            if (tls_ == nullptr) throw;
            throw TTransportException(failure.getType(), tlsFailureText(tls_->options, tls_->peer, failure.what()));
        }
    }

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
    const TlsState* tls_;
    std::optional<ConnectDeadline> deadline_;
};

namespace {

// The server's name is checked by OpenSSL in the handshake (see
// tls_options.cpp), where a mismatch is told apart from the other faults of
// a certificate and ALLOWHOSTNAMECNMISMATCH can leave it out; Thrift's own
// check after the handshake would repeat the one and undo the other.
class NameCheckedInHandshake : public AccessManager {
  public:
    Decision verify(const sockaddr_storage&) noexcept override { return ALLOW; }
};

// A TLS socket set up from the connection's TLS options.
class TlsSocketFactory : public apache::thrift::transport::TSSLSocketFactory {
  public:
    explicit TlsSocketFactory(TlsState& tls) {
        const std::string fault = configureTlsContext(ctx_->get(), tls.options, tls.peer);
        if (!fault.empty()) throw TTransportException(TTransportException::BAD_ARGS, fault);
        access(std::make_shared<NameCheckedInHandshake>());
    }
};

// Kept on purpose: the log lines name the routine of earlier releases
// ("buildSocket"); support scripts search logs for them.
std::shared_ptr<TTransport> openSocket(const ConnectionSettings& settings, TlsState* tls) {
    const std::string host = settings.server != nullptr ? settings.server : "";
    if (tls == nullptr) {
        logPrint(LOG_DEBUG, "buildSocket : plain socket");
        return std::make_shared<TSocket>(host, settings.port, sasl::saslTransportConfiguration());
    }
    logPrint(LOG_DEBUG, "buildSocket : ssl socket : %s", settings.certPath != nullptr ? settings.certPath : "");
    TlsSocketFactory factory(*tls);
    logPrint(LOG_DEBUG, "buildSocket : certificate loaded");
    std::shared_ptr<TTransport> socket = factory.createSocket(host, settings.port);
    socket->setConfiguration(sasl::saslTransportConfiguration());
    return socket;
}

std::unique_ptr<TlsState> tlsStateOf(const ConnectionSettings& settings) {
    if (!settings.ssl) return nullptr;
    auto tls = std::make_unique<TlsState>();
    readTlsOptions(settings, tls->options);
    return tls;
}

// Thrift's socket timeouts are in milliseconds, 0 for none.
int milliseconds(int32_t seconds) { return seconds > INT32_MAX / 1000 ? INT32_MAX : seconds * 1000; }

}  // namespace

SocketStream::SocketStream(const ConnectionSettings& settings)
    : tls_(tlsStateOf(settings)),
      socket_(openSocket(settings, tls_.get())),
      tcp_(dynamic_cast<TSocket*>(socket_.get())),
      bounded_(std::make_shared<DeadlineTransport>(socket_, tcp_, tls_.get())),
      buffered_(std::make_shared<TBufferedTransport>(bounded_, sasl::kSocketReadBuffer, sasl::kSocketReadBuffer,
                                                     sasl::saslTransportConfiguration())) {}

SocketStream::~SocketStream() { close(); }

void SocketStream::open(const ConnectDeadline& deadline) {
    bounded_->bound(deadline);
    buffered_->open();
    if (tcp_ != nullptr) tcpSocket_ = platform::Socket(tcp_->getSocketFD());
}

void SocketStream::startRequests(int32_t requestSeconds) {
    bounded_->unbound();
    if (tcp_ == nullptr) return;
    tcp_->setRecvTimeout(milliseconds(requestSeconds));
    tcp_->setSendTimeout(milliseconds(requestSeconds));
}

bool SocketStream::replyWaiting(std::chrono::milliseconds wait) const {
    return platform::socketReadable(tcpSocket_, int(wait.count()));
}

void SocketStream::interrupt() {
    platform::shutdownSocket(tcpSocket_);
}

void SocketStream::close() {
    tcpSocket_ = platform::kNoSocket;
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

void SaslFramedTransport::writeFrame(const uint8_t* message, uint32_t length) {
    if (SecurityLayer* layer = mechanism_->securityLayer()) {
        // Wrapped frames carry their own lengths.
        layer->wrap(message, length, wrapped_);
        stream_.bytes()->write(wrapped_.data(), uint32_t(wrapped_.size()));
    } else {
        sasl_->write(message, length);
    }
}

void SaslFramedTransport::send(const uint8_t* message, uint32_t length) {
    guarded([&] {
        writeFrame(message, length);
        sasl_->flush();
    });
}

void SaslFramedTransport::sendTogether(const std::vector<std::vector<uint8_t>>& first,
                                       const std::vector<uint8_t>& last) {
    guarded([&] {
        for (const std::vector<uint8_t>& message : first) writeFrame(message.data(), uint32_t(message.size()));
        writeFrame(last.data(), uint32_t(last.size()));
        sasl_->flush();
    });
}

namespace {

using apache::thrift::protocol::TType;

// Reads one binary-protocol message off a stream into frame, its end found
// by walking its fields as the bytes come. Every length is bounded by the
// frame limit, and room for a value made as its bytes come, and nesting by
// a depth no real reply comes near.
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
        const size_t start = frame_.size();
        if (length > sasl::kMaxFrameBytes - start)
            throw TTransportException(TTransportException::CORRUPTED_DATA,
                                      "a reply runs past " + std::to_string(sasl::kMaxFrameBytes) + " bytes");
        for (uint32_t held = 0; held < length;) {
            const uint32_t step = sasl::nextFrameStep(held, length);
            frame_.resize(start + held + step);
            in_.readAll(frame_.data() + start + held, step);
            held += step;
        }
        return frame_.data() + start;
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

// The bytes a security layer unwraps, frame after frame: a message that
// spans several frames reads as one.
class UnwrappedFrames : public apache::thrift::transport::TVirtualTransport<UnwrappedFrames> {
  public:
    UnwrappedFrames(sasl::TSaslTransport& frames, SecurityLayer& layer, std::vector<uint8_t>& wrapped,
                    std::vector<uint8_t>& plain, size_t& plainAt)
        : frames_(frames), layer_(layer), wrapped_(wrapped), plain_(plain), plainAt_(plainAt) {}

    uint32_t read(uint8_t* buffer, uint32_t length) {
        while (plainAt_ == plain_.size()) nextFrame();
        const uint32_t served = uint32_t(std::min<size_t>(length, plain_.size() - plainAt_));
        std::memcpy(buffer, plain_.data() + plainAt_, served);
        plainAt_ += served;
        return served;
    }

  private:
    void nextFrame() {
        frames_.readFrame(wrapped_);
        const uint32_t length = uint32_t(wrapped_.size());
        const uint8_t header[4] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
        plain_.clear();
        plainAt_ = 0;
        layer_.unwrap(header, wrapped_, plain_);
    }

    sasl::TSaslTransport& frames_;
    SecurityLayer& layer_;
    std::vector<uint8_t>& wrapped_;
    std::vector<uint8_t>& plain_;
    size_t& plainAt_;
};

}  // namespace

void SaslFramedTransport::receive(std::vector<uint8_t>& frame) {
    guarded([&] {
        SecurityLayer* layer = mechanism_->securityLayer();
        if (layer == nullptr) return sasl_->readFrame(frame);
        // A wrapped reply may take several frames: its end is found by walking it.
        UnwrappedFrames unwrapped(*sasl_, *layer, wrapped_, plain_, plainAt_);
        MessageWalk(unwrapped, frame).message();
    });
}

void UnframedTransport::send(const uint8_t* message, uint32_t length) {
    guarded([&] {
        stream_.bytes()->write(message, length);
        stream_.bytes()->flush();
    });
}

void UnframedTransport::sendTogether(const std::vector<std::vector<uint8_t>>& first,
                                     const std::vector<uint8_t>& last) {
    guarded([&] {
        for (const std::vector<uint8_t>& message : first)
            stream_.bytes()->write(message.data(), uint32_t(message.size()));
        stream_.bytes()->write(last.data(), uint32_t(last.size()));
        stream_.bytes()->flush();
    });
}

void UnframedTransport::receive(std::vector<uint8_t>& frame) {
    guarded([&] { MessageWalk(*stream_.bytes(), frame).message(); });
}

}  // namespace plexor::connection
