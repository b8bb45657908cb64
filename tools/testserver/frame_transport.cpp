#include "frame_transport.h"

#include <thrift/transport/TTransportException.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "big_endian.h"

namespace testserver {

using apache::thrift::transport::TTransportException;

namespace {

// The socket is read in chunks of this size, not a system call per value (or
// per frame length and frame).
const uint32_t kReadChunk = 64 * 1024;

}  // namespace

ServerTransport::ServerTransport(std::shared_ptr<apache::thrift::transport::TTransport> socket,
                                 ConnectionState& connection, Framing framing, SaslLogin* login)
    : TVirtualTransport(std::make_shared<apache::thrift::TConfiguration>(std::numeric_limits<int>::max(),
                                                                         std::numeric_limits<int>::max())),
      socket_(std::move(socket)),
      connection_(connection),
      framing_(framing),
      login_(login) {}

void ServerTransport::readFrame() {
    do {
        uint8_t header[4];
        readSocket(header, sizeof header);
        uint32_t length = readBigEndian32(header);
        if (length > kMaxRequestFrame)
            throw TTransportException(TTransportException::CORRUPTED_DATA,
                                      "frame length " + std::to_string(length) + " out of range");
        inputPos_ = 0;
        if (login_ != nullptr && login_->wraps()) {
            // The security layer reads the frame whole, its length included.
            wrapped_.assign(reinterpret_cast<const char*>(header), sizeof header);
            wrapped_.resize(sizeof header + length);
            readSocket(reinterpret_cast<uint8_t*>(&wrapped_[sizeof header]), length);
            input_.clear();
            login_->unwrap(reinterpret_cast<const uint8_t*>(wrapped_.data()), uint32_t(wrapped_.size()), input_);
            inputEnd_ = input_.size();
            continue;
        }
        input_.resize(length);
        if (length > 0) readSocket(reinterpret_cast<uint8_t*>(&input_[0]), length);
        inputEnd_ = length;
    } while (inputEnd_ == 0);
}

void ServerTransport::readSocket(uint8_t* out, uint32_t length) {
    while (length > 0) {
        if (receivedPos_ == receivedEnd_) {
            received_.resize(kReadChunk);
            receivedPos_ = 0;
            receivedEnd_ = socket_->read(reinterpret_cast<uint8_t*>(&received_[0]), kReadChunk);
            if (receivedEnd_ == 0) throw TTransportException(TTransportException::END_OF_FILE, "No more data to read.");
        }
        const auto count = static_cast<uint32_t>(std::min<size_t>(length, receivedEnd_ - receivedPos_));
        std::memcpy(out, received_.data() + receivedPos_, count);
        receivedPos_ += count;
        out += count;
        length -= count;
    }
}

bool ServerTransport::fillInput() {
    if (framing_ == Framing::SaslFrames) {
        readFrame();
        return true;
    }
    input_.resize(kReadChunk);
    inputPos_ = 0;
    inputEnd_ = socket_->read(reinterpret_cast<uint8_t*>(&input_[0]), kReadChunk);
    return inputEnd_ > 0;
}

uint32_t ServerTransport::read(uint8_t* buffer, uint32_t length) {
    if (inputPos_ >= inputEnd_ && !fillInput()) return 0;
    uint32_t count = static_cast<uint32_t>(std::min<size_t>(length, inputEnd_ - inputPos_));
    std::memcpy(buffer, input_.data() + inputPos_, count);
    inputPos_ += count;
    return count;
}

void ServerTransport::flush() {
    if (auto fault = connection_.replyFault) {
        connection_.replyFault.reset();
        sendSpoiledReply(*fault);
        return;
    }
    if (login_ != nullptr && login_->wraps()) {
        // Wrapped frames carry their own lengths.
        wrapped_.clear();
        login_->wrap(replyMessage(), wrapped_);
        socket_->write(reinterpret_cast<const uint8_t*>(wrapped_.data()), static_cast<uint32_t>(wrapped_.size()));
        socket_->flush();
        reply_.resize(kFrameLength);
        return;
    }
    const size_t skipped = framing_ == Framing::SaslFrames ? 0 : kFrameLength;
    if (framing_ == Framing::SaslFrames)
        putBigEndian32(static_cast<uint32_t>(reply_.size() - kFrameLength), reinterpret_cast<uint8_t*>(&reply_[0]));
    socket_->write(reinterpret_cast<const uint8_t*>(reply_.data()) + skipped,
                   static_cast<uint32_t>(reply_.size() - skipped));
    socket_->flush();
    reply_.resize(kFrameLength);
}

// Ends the connection in the way the fault asks; the client sees a broken
// reply. The bad frame header goes out unframed too, where it garbles the
// message header (-1, 2^31-1) or, alone, cuts the reply short (the empty frame).
void ServerTransport::sendSpoiledReply(FaultAction fault) {
    if (fault != FaultAction::Drop) {
        uint8_t header[4];
        putBigEndian32(fault == FaultAction::NegativeFrame ? 0xffffffffu
                       : fault == FaultAction::HugeFrame   ? 0x7fffffffu
                                                           : 0,
                       header);
        socket_->write(header, sizeof header);
        if (fault != FaultAction::EmptyFrame)
            socket_->write(reinterpret_cast<const uint8_t*>(replyMessage().data()),
                           static_cast<uint32_t>(replyMessage().size()));
        socket_->flush();
    }
    reply_.resize(kFrameLength);
    socket_->close();
    throw TTransportException(TTransportException::END_OF_FILE, "reply spoiled on purpose");
}

}  // namespace testserver
