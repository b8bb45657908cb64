#pragma once
// The client side of the Thrift SASL transport: a negotiation through a SASL
// client (libsasl2's on Linux, cyrus_sasl.h; the driver's own PLAIN on
// Windows), then every Thrift byte in length-prefixed frames.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <thrift/TConfiguration.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TTransportException.h>
#include <thrift/transport/TVirtualTransport.h>

namespace plexor::connection {

namespace sasl {

using apache::thrift::transport::TTransport;
using apache::thrift::transport::TTransportException;

class SaslException : public TTransportException {
  public:
    explicit SaslException(const std::string& message)
        : TTransportException(TTransportException::UNKNOWN, message) {}
};
class SaslClientImplException : public SaslException {
    using SaslException::SaslException;
};
class SaslServerImplException : public SaslException {
    using SaslException::SaslException;
};
// The server refused the login (a BAD status: wrong user or password).
class LoginRefused : public SaslException {
  public:
    using SaslException::SaslException;
};

// A data frame longer than this is refused: far above any real result block,
// and low enough that a broken or hostile peer cannot make us allocate
// whatever a length field says.
constexpr uint32_t kMaxFrameBytes = 256u * 1024 * 1024;

// How many more bytes to make room for, having already read `held` of a frame
// (or a value) of `length` bytes: room is made as the bytes come, so a length
// no bytes follow costs nothing.
uint32_t nextFrameStep(uint32_t held, uint32_t length);

// Thrift's limits for every transport of the stack, raised so that a frame
// the SASL layer accepts is never refused by the protocol above it.
std::shared_ptr<apache::thrift::TConfiguration> saslTransportConfiguration();

// The socket's read buffer below the SASL layer: small replies and frame
// headers come in one read; a frame's payload is read past it, in pieces as
// large as the socket gives.
constexpr uint32_t kSocketReadBuffer = 64 * 1024;

// The client side of one SASL exchange.
class TSasl {
  public:
    virtual void setupSaslContext() = 0;
    virtual void resetContext() = 0;
    virtual ~TSasl() = default;
    // Returns the bytes to send (owned by the client, valid until the next call).
    virtual const uint8_t* evaluateChallengeOrResponse(const uint8_t* challenge, uint32_t length,
                                                       uint32_t* responseLength) = 0;
    virtual std::string mechanismName() const { return std::string(); }
    virtual bool hasInitialResponse() const { return false; }
    bool isComplete = false;
};

// The status byte that starts every negotiation message.
enum class NegotiationStatus : uint8_t { Start = 1, Ok = 2, Bad = 3, Error = 4, Complete = 5 };

class TSaslTransport : public apache::thrift::transport::TVirtualTransport<TSaslTransport> {
  public:
    TSaslTransport(std::shared_ptr<TSasl> saslObject, std::shared_ptr<TTransport> transport, bool isClient);
    bool isOpen() const override { return transport->isOpen(); }
    bool peek() override { return transport->peek(); }
    void open() override;
    void close() override { transport->close(); }
    void flush() override { transport->flush(); }
    uint32_t read(uint8_t* buffer, uint32_t length);
    void write(const uint8_t* buffer, uint32_t length);
    // Hands out bytes of the frame already read, so the protocol can take a
    // string without copying it twice; null when fewer than *length are there.
    const uint8_t* borrow(uint8_t* buffer, uint32_t* length);
    void consume(uint32_t length);
    // Reads the next frame into frame (resized to the frame's length; its
    // memory kept and read over), so a reply is decoded where it lies. Call
    // it only between replies, never while one is partly read through read().
    void readFrame(std::vector<uint8_t>& frame);

    virtual void setupSaslNegotiationState() = 0;
    virtual void resetSaslNegotiationState() = 0;
    virtual void handleSaslStartMessage() = 0;

  protected:
    void sendSaslMessage(NegotiationStatus status, const uint8_t* payload, uint32_t length);
    // Reads one negotiation message; its payload stays in negotiationPayload.
    NegotiationStatus receiveSaslMessage(uint32_t* length);
    void doSaslNegotiation();
    void negotiate();
    uint32_t readFrameLength();
    // Reads length bytes: first what the buffered transport below already
    // holds, then the rest straight from its socket.
    void readDirect(uint8_t* target, uint32_t length);
    void shrinkBuffer();

    std::shared_ptr<TTransport> transport;
    // The socket under transport when transport is a TBufferedTransport; else null.
    std::shared_ptr<TTransport> socket;
    std::shared_ptr<apache::thrift::transport::TMemoryBuffer> readBuffer;
    std::shared_ptr<TSasl> saslObject;
    bool isClient;
    std::unique_ptr<uint8_t[]> negotiationPayload;
};

class TSaslClientTransport : public TSaslTransport {
  public:
    TSaslClientTransport(std::shared_ptr<TSasl> saslClient, std::shared_ptr<TTransport> transport)
        : TSaslTransport(std::move(saslClient), std::move(transport), true) {}
    void setupSaslNegotiationState() override;
    void resetSaslNegotiationState() override;
    void handleSaslStartMessage() override;
};

}  // namespace sasl

}  // namespace plexor::connection
