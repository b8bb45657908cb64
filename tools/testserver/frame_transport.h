#pragma once
// What TCLIService reads and writes through, in one of two framings. After a
// SASL login every message travels in frames of a 4-byte big-endian length
// and the bytes: a client may split one message over many frames, and each
// reply goes out as one frame when Thrift flushes it. Without SASL
// (HiveServer2's NOSASL) the messages follow one another on the socket
// unframed. Either way the connection's reply fault may spoil the reply.
// A login's security layer wraps each frame both ways.
#include <thrift/transport/TVirtualTransport.h>

#include <memory>
#include <string>
#include <string_view>

#include "cli_service.h"
#include "sasl_negotiation.h"

namespace testserver {

// Requests are small (the largest part is a statement's text); a larger
// announced length, of a frame or of a string in a request, is a broken or
// hostile client.
constexpr uint32_t kMaxRequestFrame = 16u * 1024 * 1024;

enum class Framing { SaslFrames, Unframed };

class ServerTransport : public apache::thrift::transport::TVirtualTransport<ServerTransport> {
  public:
    // login: the SASL login the frames follow (its security layer); null without SASL.
    ServerTransport(std::shared_ptr<apache::thrift::transport::TTransport> socket,
                    ConnectionState& connection, Framing framing, SaslLogin* login);

    bool isOpen() const override { return socket_->isOpen(); }
    void open() override { socket_->open(); }
    void close() override { socket_->close(); }

    uint32_t read(uint8_t* buffer, uint32_t length);
    // Inline: the protocol writes every value through here.
    void write(const uint8_t* buffer, uint32_t length) {
        reply_.append(reinterpret_cast<const char*>(buffer), length);
    }
    void flush() override;

  private:
    // Refills the input; false at the end of an unframed stream.
    bool fillInput();
    void readFrame();
    // Exactly length bytes of a framed stream; whatever the socket had beyond
    // them waits in received_ for the next frame.
    void readSocket(uint8_t* out, uint32_t length);
    void sendSpoiledReply(FaultAction fault);
    // The reply written so far, without the room for its frame length.
    std::string_view replyMessage() const { return std::string_view(reply_).substr(kFrameLength); }

    // A framed reply goes out in one write, its length in front: reply_ keeps
    // these bytes for it.
    static constexpr size_t kFrameLength = 4;

    std::shared_ptr<apache::thrift::transport::TTransport> socket_;
    ConnectionState& connection_;
    const Framing framing_;
    SaslLogin* login_;
    std::string wrapped_;  // a wrapped frame as it came, or a reply as it goes
    std::string received_;  // framed: what the socket had, read up to receivedPos_
    size_t receivedPos_ = 0;
    size_t receivedEnd_ = 0;
    std::string input_;  // the frame, or what the socket had of an unframed stream
    size_t inputPos_ = 0;
    size_t inputEnd_ = 0;
    std::string reply_ = std::string(kFrameLength, '\0');
};

}  // namespace testserver
