#include "frame_transport.h"

#include <thrift/transport/TTransportException.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace testserver {

using apache::thrift::transport::TTransportException;

namespace {

// Requests are small; a larger announced length is a broken or hostile client.
const uint32_t kMaxRequestFrame = 256u * 1024 * 1024;

void putLength(uint8_t* out, uint32_t length) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
}

}  // namespace

SaslFrameTransport::SaslFrameTransport(std::shared_ptr<apache::thrift::transport::TTransport> socket,
                                       ConnectionState& connection)
    : TVirtualTransport(std::make_shared<apache::thrift::TConfiguration>(
          std::numeric_limits<int>::max(), std::numeric_limits<int>::max())),
      socket_(std::move(socket)),
      connection_(connection) {}

void SaslFrameTransport::readFrame() {
    do {
        uint8_t header[4];
        socket_->readAll(header, sizeof header);
        uint32_t length = (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) | header[3];
        if (length > kMaxRequestFrame)
            throw TTransportException(TTransportException::CORRUPTED_DATA,
                                      "frame length " + std::to_string(length) + " out of range");
        frame_.resize(length);
        framePos_ = 0;
        if (length > 0) socket_->readAll(reinterpret_cast<uint8_t*>(&frame_[0]), length);
    } while (frame_.empty());
}

uint32_t SaslFrameTransport::read(uint8_t* buffer, uint32_t length) {
    if (framePos_ >= frame_.size()) readFrame();
    uint32_t count = static_cast<uint32_t>(std::min<size_t>(length, frame_.size() - framePos_));
    std::memcpy(buffer, frame_.data() + framePos_, count);
    framePos_ += count;
    return count;
}

void SaslFrameTransport::flush() {
    if (auto fault = connection_.replyFault) {
        connection_.replyFault.reset();
        sendSpoiledReply(*fault);
        return;
    }
    uint8_t header[4];
    putLength(header, static_cast<uint32_t>(reply_.size()));
    socket_->write(header, sizeof header);
    socket_->write(reinterpret_cast<const uint8_t*>(reply_.data()), static_cast<uint32_t>(reply_.size()));
    socket_->flush();
    reply_.clear();
}

// Ends the connection in the way the fault asks; the client sees a broken reply.
void SaslFrameTransport::sendSpoiledReply(FaultAction fault) {
    if (fault != FaultAction::Drop) {
        uint8_t header[4];
        putLength(header, fault == FaultAction::NegativeFrame ? 0xffffffffu
                          : fault == FaultAction::HugeFrame   ? 0x7fffffffu
                                                              : 0);
        socket_->write(header, sizeof header);
        if (fault != FaultAction::EmptyFrame)
            socket_->write(reinterpret_cast<const uint8_t*>(reply_.data()), static_cast<uint32_t>(reply_.size()));
        socket_->flush();
    }
    reply_.clear();
    socket_->close();
    throw TTransportException(TTransportException::END_OF_FILE, "reply spoiled on purpose");
}

}  // namespace testserver
