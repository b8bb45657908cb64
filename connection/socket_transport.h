#pragma once
// The transports over a TCP connection, TLS or not: SASL frames after a SASL
// exchange, or plain Thrift messages for servers run without SASL.
#include <atomic>
#include <memory>

#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include "connection/mechanism.h"
#include "connection/transport.h"
#include "platform/platform.h"

namespace plexor::connection {

class DeadlineTransport;
struct TlsState;

// The socket to the server (TLS when the settings say so) under a read
// buffer, each wait bounded by the connect's deadline, later by the request
// timeout.
class SocketStream {
  public:
    // Throws TTransportException when TLS cannot be set up (a file of its keys).
    explicit SocketStream(const ConnectionSettings& settings);
    ~SocketStream();

    void open(const ConnectDeadline& deadline);
    void startRequests(int32_t requestSeconds);
    bool replyWaiting(std::chrono::milliseconds wait) const;
    void interrupt();
    void close();
    // The buffered stream messages are written to and read from.
    const std::shared_ptr<apache::thrift::transport::TTransport>& bytes() const { return buffered_; }

  private:
    // With TLS: its options and what the handshake saw, which its failures are worded from.
    std::unique_ptr<TlsState> tls_;
    std::shared_ptr<apache::thrift::transport::TTransport> socket_;
    apache::thrift::transport::TSocket* tcp_;
    std::shared_ptr<DeadlineTransport> bounded_;
    std::shared_ptr<apache::thrift::transport::TTransport> buffered_;
    // The socket's descriptor while it is open, for interrupt() from another
    // thread; -1 before it is closed, so a number the system hands out again
    // is never shut down.
    std::atomic<platform::Socket> tcpSocket_{platform::kNoSocket};
};

// What every transport over a socket shares.
class SocketTransport : public Transport {
  public:
    explicit SocketTransport(const ConnectionSettings& settings) : stream_(settings) {}
    void startRequests(int32_t requestSeconds) override { stream_.startRequests(requestSeconds); }
    bool replyWaiting(std::chrono::milliseconds wait) override { return stream_.replyWaiting(wait); }
    void interrupt() override { stream_.interrupt(); }
    void close() override;
    // Both go into the socket's write buffer and out with one flush.
    bool sendsTogether() const override { return true; }

  protected:
    // Runs step; a throw leaves the transport dead (the bytes on the wire no
    // longer line up with the messages) and goes on up.
    template <typename Step>
    void guarded(Step&& step) {
        try {
            step();
        } catch (...) {
            markDead();
            throw;
        }
    }

    SocketStream stream_;
};

// Each message in a frame of the Thrift SASL transport, after the exchange
// the mechanism runs.
class SaslFramedTransport : public SocketTransport {
  public:
    SaslFramedTransport(const ConnectionSettings& settings, std::unique_ptr<Mechanism> mechanism);
    void open(const ConnectDeadline& deadline) override;
    void send(const uint8_t* message, uint32_t length) override;
    // Two frames in one buffer.
    void sendTogether(const std::vector<std::vector<uint8_t>>& first, const std::vector<uint8_t>& last) override;
    void receive(std::vector<uint8_t>& frame) override;

  private:
    // Puts message's frame (wrapped by the security layer, if any) into the
    // socket's write buffer.
    void writeFrame(const uint8_t* message, uint32_t length);

    std::unique_ptr<Mechanism> mechanism_;
    std::shared_ptr<sasl::TSaslClientTransport> sasl_;
    std::vector<uint8_t> wrapped_;  // a wrapped message on its way out, or a wrapped frame come in
    std::vector<uint8_t> plain_;    // what the last frame come in unwrapped to
    size_t plainAt_ = 0;            // how much of plain_ has been read
};

// Plain Thrift messages straight on the socket (servers run without SASL):
// a reply's end is found by walking its fields as they arrive.
class UnframedTransport : public SocketTransport {
  public:
    using SocketTransport::SocketTransport;
    void open(const ConnectDeadline& deadline) override { guarded([&] { stream_.open(deadline); }); }
    void send(const uint8_t* message, uint32_t length) override;
    // The two messages back to back.
    void sendTogether(const std::vector<std::vector<uint8_t>>& first, const std::vector<uint8_t>& last) override;
    void receive(std::vector<uint8_t>& frame) override;
};

}  // namespace plexor::connection
