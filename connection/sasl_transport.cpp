#include "connection/sasl_transport.h"

#include <algorithm>

#include "driver/log.h"
#include "platform/platform.h"

// Kept on purpose: the log lines name the classes that wrote them in earlier
// releases ("TSaslClient::...", "TSaslTransport::doSaslNegotiation() :
// receved msg" with its spelling), and support scripts search logs for them.

namespace plexor::connection {
using namespace driver;

namespace sasl {

using apache::thrift::TException;
using apache::thrift::transport::TMemoryBuffer;

namespace {

constexpr uint32_t kReadBufferStart = 1024;
constexpr uint32_t kReadBufferKept = 32768;
// The longest reason of a failed negotiation read to be shown.
constexpr uint32_t kMaxFailureReason = 1024;
// A frame's memory is filled with the bytes that have arrived, from this much
// and at most doubling, so a header announcing a huge frame costs nothing until
// its bytes come: no reply makes the driver hold more than twice its size.
constexpr uint32_t kFrameGrowthStart = 1024 * 1024;

// A frame's vector gets its capacity at once, when the frame's length is
// known, with a quarter to spare for a slightly longer next block: growing it
// by doubling would copy the bytes and fault its memory in again each time.
// Capacity is only address space until written: the vector is still sized,
// and its pages touched, step by step as the bytes arrive.
void reserveFrame(std::vector<uint8_t>& frame, uint32_t length) {
    if (frame.capacity() >= length) return;
    frame.clear();  // its bytes are read over: none to move
    frame.reserve(size_t(length) + length / 4);
}

uint32_t readBigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

void writeBigEndian32(uint32_t value, uint8_t* bytes) {
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

}  // namespace

uint32_t nextFrameStep(uint32_t held, uint32_t length) {
    return std::min(length - held, std::max(held, kFrameGrowthStart));
}

std::shared_ptr<apache::thrift::TConfiguration> saslTransportConfiguration() {
    // A copy: Thrift declares the default depth without defining it.
    constexpr int recursionDepth = apache::thrift::TConfiguration::DEFAULT_RECURSION_DEPTH;
    static const auto configuration = std::make_shared<apache::thrift::TConfiguration>(
        int(kMaxFrameBytes), int(kMaxFrameBytes), recursionDepth);
    return configuration;
}

TSaslTransport::TSaslTransport(std::shared_ptr<TSasl> saslObject, std::shared_ptr<TTransport> transport,
                               bool isClient)
    : apache::thrift::transport::TVirtualTransport<TSaslTransport>(saslTransportConfiguration()),
      transport(std::move(transport)),
      readBuffer(std::make_shared<TMemoryBuffer>(kReadBufferStart, saslTransportConfiguration())),
      saslObject(std::move(saslObject)),
      isClient(isClient) {
    if (auto buffered =
            std::dynamic_pointer_cast<apache::thrift::transport::TBufferedTransport>(this->transport))
        socket = buffered->getUnderlyingTransport();
}

void TSaslTransport::open() {
    logPrint(LOG_DEBUG, "TSaslTransport::open() : isClient : %d, isOpen: %d", isClient,
                 transport->isOpen());
    // Connecting the socket is not part of the negotiation: its failures pass through as they are.
    if (isClient && !transport->isOpen()) transport->open();
    doSaslNegotiation();
}

void TSaslTransport::doSaslNegotiation() {
    try {
        negotiate();
    } catch (const LoginRefused& refused) {
        logPrint(LOG_DEBUG, "TSaslTransport::doSaslNegotiation() : exception msg : %s", refused.what());
        resetSaslNegotiationState();
        throw;  // a refusal stays one: it is reported as such
    } catch (const TException& error) {
        logPrint(LOG_DEBUG, "TSaslTransport::doSaslNegotiation() : exception msg : %s", error.what());
        resetSaslNegotiationState();
        throw TException(error.what());
    }
}

void TSaslTransport::negotiate() {
    logPrint(LOG_DEBUG, "TSaslTransport::doSaslNegotiation() : setupSaslNegotiationState");
    setupSaslNegotiationState();
    logPrint(LOG_DEBUG, "TSaslTransport::doSaslNegotiation() : handleSaslStartMessage");
    handleSaslStartMessage();
    logPrint(LOG_DEBUG, "TSaslTransport::doSaslNegotiation() : isComplete : %d", saslObject->isComplete);
    bool received = false;
    NegotiationStatus lastStatus = NegotiationStatus::Ok;
    while (!saslObject->isComplete) {
        uint32_t length = 0;
        lastStatus = receiveSaslMessage(&length);
        received = true;
        logPrint(LOG_DEBUG, "TSaslTransport::doSaslNegotiation() : receved msg : status : %d, msg : %.*s",
                     int(lastStatus), int(length), reinterpret_cast<const char*>(negotiationPayload.get()));
        if (lastStatus == NegotiationStatus::Complete && isClient) {
            throw TTransportException("Received COMPLETE but no handshake occurred");
        }
        if (lastStatus != NegotiationStatus::Ok) {
            throw TTransportException("Expected COMPLETE or OK, got " + std::to_string(int(lastStatus)));
        }
        uint32_t responseLength = 0;
        const uint8_t* response =
            saslObject->evaluateChallengeOrResponse(negotiationPayload.get(), length, &responseLength);
        sendSaslMessage(saslObject->isComplete ? NegotiationStatus::Complete : NegotiationStatus::Ok,
                        response, responseLength);
        transport->flush();
    }
    if (isClient && (!received || lastStatus == NegotiationStatus::Ok)) {
        uint32_t length = 0;
        NegotiationStatus status = receiveSaslMessage(&length);
        if (status != NegotiationStatus::Complete) {
            throw TTransportException("Expected COMPLETE or OK, got " + std::to_string(int(status)));
        }
    }
}

void TSaslTransport::sendSaslMessage(NegotiationStatus status, const uint8_t* payload, uint32_t length) {
    uint8_t header[5];
    header[0] = uint8_t(status);
    writeBigEndian32(length, header + 1);
    transport->write(header, sizeof header);
    if (payload != nullptr && length > 0) transport->write(payload, length);
}

NegotiationStatus TSaslTransport::receiveSaslMessage(uint32_t* length) {
    uint8_t header[5];
    transport->readAll(header, sizeof header);
    uint8_t status = header[0];
    if (status < uint8_t(NegotiationStatus::Start) || status > uint8_t(NegotiationStatus::Complete)) {
        throw TTransportException("invalid sasl status");
    }
    *length = readBigEndian32(header + 1);
    if (status == uint8_t(NegotiationStatus::Bad) || status == uint8_t(NegotiationStatus::Error)) {
        // The reason follows; a short one is read to be shown, a long one left.
        std::string reason(*length <= kMaxFailureReason ? *length : 0, '\0');
        if (!reason.empty()) transport->readAll(reinterpret_cast<uint8_t*>(reason.data()), *length);
        const std::string message = "sasl Peer indicated failure: " + reason;
        if (status == uint8_t(NegotiationStatus::Bad)) throw LoginRefused(message);
        throw TTransportException(message);
    }
    if (*length > kMaxFrameBytes) {
        throw TTransportException(TTransportException::CORRUPTED_DATA,
                                  "SASL message of " + std::to_string(*length) +
                                      " bytes exceeds the limit of " + std::to_string(kMaxFrameBytes) +
                                      " bytes");
    }
    negotiationPayload.reset(new uint8_t[*length + 1]);
    transport->readAll(negotiationPayload.get(), *length);
    negotiationPayload[*length] = 0;
    return NegotiationStatus(status);
}

uint32_t TSaslTransport::readFrameLength() {
    uint8_t header[4];
    readDirect(header, sizeof header);
    int32_t length = int32_t(readBigEndian32(header));
    if (length < 0) throw TTransportException("Frame size has negative value");
    if (uint32_t(length) > kMaxFrameBytes) {
        throw TTransportException(TTransportException::CORRUPTED_DATA,
                                  "Frame size " + std::to_string(length) + " exceeds the limit of " +
                                      std::to_string(kMaxFrameBytes) + " bytes");
    }
    return uint32_t(length);
}

void TSaslTransport::readDirect(uint8_t* target, uint32_t length) {
    if (!socket) {
        transport->readAll(target, length);
        return;
    }
    // How much the buffer holds; read() then copies it without counting it
    // against Thrift's message size (consume() would, for the connection's life).
    uint32_t held = 0;
    transport->borrow(nullptr, &held);
    const uint32_t taken = std::min(held, length);
    if (taken > 0) transport->read(target, taken);
    if (taken < length) socket->readAll(target + taken, length - taken);
}

uint32_t TSaslTransport::read(uint8_t* buffer, uint32_t length) {
    if (readBuffer->available_read() == 0) {
        uint32_t frameLength = readFrameLength();
        if (frameLength == length) {
            readDirect(buffer, length);
            return length;
        }
        // Everything earlier has been consumed: start the buffer over instead
        // of growing it, and Thrift's count of the bytes consumed with it (a
        // count over the connection's life would end it after 256 MiB).
        readBuffer->readEnd();
        for (uint32_t held = 0; held < frameLength;) {
            const uint32_t step = nextFrameStep(held, frameLength);
            readDirect(readBuffer->getWritePtr(step), step);
            readBuffer->wroteBytes(step);
            held += step;
        }
    }
    uint32_t served = readBuffer->read(buffer, length);
    shrinkBuffer();
    return served;
}

void TSaslTransport::readFrame(std::vector<uint8_t>& frame) {
    if (readBuffer->available_read() != 0)
        throw TTransportException(TTransportException::BAD_ARGS, "a reply is still being read");
    const uint32_t length = readFrameLength();
    reserveFrame(frame, length);
    // A frame read earlier may leave a larger vector: its bytes are read over.
    for (uint32_t held = 0; held < length;) {
        const uint32_t step = nextFrameStep(held, length);
        if (frame.size() < size_t(held) + step) {
            platform::prefaultPages(frame.data() + frame.size(), size_t(held) + step - frame.size());
            frame.resize(size_t(held) + step);
        }
        readDirect(frame.data() + held, step);
        held += step;
    }
    frame.resize(length);
}

const uint8_t* TSaslTransport::borrow(uint8_t* buffer, uint32_t* length) {
    if (readBuffer->available_read() < *length) return nullptr;
    return readBuffer->borrow(buffer, length);
}

void TSaslTransport::consume(uint32_t length) {
    readBuffer->consume(length);
    shrinkBuffer();
}

// After a large frame has been read through, its memory is given back so one
// big result does not stay allocated for the life of the connection.
void TSaslTransport::shrinkBuffer() {
    if (readBuffer->available_read() == 0 && readBuffer->getBufferSize() > kReadBufferKept) {
        readBuffer = std::make_shared<TMemoryBuffer>(kReadBufferKept, saslTransportConfiguration());
    }
}

void TSaslTransport::write(const uint8_t* buffer, uint32_t length) {
    uint8_t header[4];
    writeBigEndian32(length, header);
    transport->write(header, sizeof header);
    transport->write(buffer, length);
}

void TSaslClientTransport::setupSaslNegotiationState() {
    if (!saslObject) {
        throw SaslClientImplException(
            "Invalid state: setupSaslNegotiationState() failed. TSaslClient not created");
    }
    saslObject->setupSaslContext();
}

void TSaslClientTransport::resetSaslNegotiationState() {
    if (!saslObject) {
        throw SaslClientImplException(
            "Invalid state: resetSaslNegotiationState() failed. TSaslClient not created");
    }
    saslObject->resetContext();
}

void TSaslClientTransport::handleSaslStartMessage() {
    logPrint(LOG_DEBUG, "TSaslClientTransport::handleSaslStartMessage() - start, hasInitialResponse : %d",
                 saslObject->hasInitialResponse());
    uint32_t responseLength = 0;
    const uint8_t* response = nullptr;
    if (saslObject->hasInitialResponse()) {
        response = saslObject->evaluateChallengeOrResponse(nullptr, 0, &responseLength);
    }
    // The initial response carries the password: only its length is logged.
    logPrint(LOG_DEBUG,
                 "TSaslClientTransport::handleSaslStartMessage() -initialResponse : %s, length : %u", "",
                 responseLength);
    std::string mechanism = saslObject->mechanismName();
    sendSaslMessage(NegotiationStatus::Start, reinterpret_cast<const uint8_t*>(mechanism.data()),
                    uint32_t(mechanism.size()));
    sendSaslMessage(NegotiationStatus::Ok, response, responseLength);
    transport->flush();
}

}  // namespace sasl

}  // namespace plexor::connection
