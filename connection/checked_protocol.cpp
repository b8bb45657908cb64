#include "connection/checked_protocol.h"

#include <thrift/protocol/TProtocolException.h>

namespace plexor::connection {

namespace wire = apache::thrift::protocol;
using wire::TProtocolException;

bool isWireType(int8_t type) {
    switch (type) {
        case wire::T_STOP:
        case wire::T_BOOL:
        case wire::T_BYTE:
        case wire::T_DOUBLE:
        case wire::T_I16:
        case wire::T_I32:
        case wire::T_I64:
        case wire::T_STRING:
        case wire::T_STRUCT:
        case wire::T_MAP:
        case wire::T_SET:
        case wire::T_LIST: return true;
        default: return false;
    }
}

uint32_t CheckedBinaryProtocol::readType(TType& type) {
    int8_t byte = 0;
    const uint32_t read = readByte(byte);
    if (!isWireType(byte))
        throw TProtocolException(TProtocolException::INVALID_DATA,
                                 "Malformed reply: unknown type " + std::to_string(byte));
    type = static_cast<TType>(byte);
    return read;
}

namespace {

// The fewest bytes a value of type takes on the wire. The generated readers
// size a container by its count before they read an element, each of which
// takes at least a byte whatever type they read it as (a struct its T_STOP).
uint64_t fewestBytes(wire::TType type) {
    switch (type) {
        case wire::T_I16: return 2;
        case wire::T_I32:
        case wire::T_STRING: return 4;  // a string's length
        case wire::T_I64:
        case wire::T_DOUBLE: return 8;
        case wire::T_SET:
        case wire::T_LIST: return 5;  // element type, count
        case wire::T_MAP: return 6;   // key and value types, count
        default: return 1;
    }
}

// What is left of the message the transport holds whole: all of it it can lend.
uint64_t bytesLeft(apache::thrift::transport::TTransport& transport) {
    uint32_t length = 0;
    return transport.borrow(nullptr, &length) != nullptr ? length : 0;
}

}  // namespace

void CheckedBinaryProtocol::requireBytes(uint64_t bytes, const char* what) {
    if (bytes > bytesLeft(*trans_))
        throw TProtocolException(TProtocolException::SIZE_LIMIT,
                                 std::string("Malformed reply: ") + what + " runs past the end of the reply");
}

uint32_t CheckedBinaryProtocol::readSize(uint32_t& size, uint64_t elementBytes) {
    int32_t count = 0;
    const uint32_t read = readI32(count);
    if (count < 0) throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
    if (container_limit_ != 0 && count > container_limit_) throw TProtocolException(TProtocolException::SIZE_LIMIT);
    requireBytes(uint64_t(count) * elementBytes, "a container's count");
    size = static_cast<uint32_t>(count);
    return read;
}

uint32_t CheckedBinaryProtocol::readString(std::string& text) {
    int32_t length = 0;
    const uint32_t read = readI32(length);
    if (length < 0) throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
    requireBytes(uint64_t(length), "a string's length");
    return read + readStringBody(text, length);
}

uint32_t CheckedBinaryProtocol::readMessageBegin(std::string& name, wire::TMessageType& type, int32_t& sequence) {
    // Only the strict header (version, then kind in the low byte): the old
    // one begins with the name's length and carries no version to check.
    int32_t header = 0;
    uint32_t read = readI32(header);
    if ((header & VERSION_MASK) != VERSION_1)
        throw TProtocolException(TProtocolException::BAD_VERSION,
                                 "Malformed reply: no strict Thrift message header");
    const int32_t kind = header & 0xff;
    if (kind < wire::T_CALL || kind > wire::T_ONEWAY)
        throw TProtocolException(TProtocolException::INVALID_DATA,
                                 "Malformed reply: unknown message type " + std::to_string(kind));
    type = static_cast<wire::TMessageType>(kind);
    read += readString(name);
    read += readI32(sequence);
    return read;
}

uint32_t CheckedBinaryProtocol::readFieldBegin(std::string& name, TType& type, int16_t& id) {
    uint32_t read = readType(type);
    id = 0;
    if (type != wire::T_STOP) read += readI16(id);
    return read;
}

uint32_t CheckedBinaryProtocol::readMapBegin(TType& key, TType& value, uint32_t& size) {
    uint32_t read = readType(key);
    read += readType(value);
    read += readSize(size, fewestBytes(key) + fewestBytes(value));
    return read;
}

uint32_t CheckedBinaryProtocol::readListBegin(TType& element, uint32_t& size) {
    uint32_t read = readType(element);
    read += readSize(size, fewestBytes(element));
    return read;
}

uint32_t CheckedBinaryProtocol::readSetBegin(TType& element, uint32_t& size) {
    // A set's header is a list's.
    return readListBegin(element, size);
}

}  // namespace plexor::connection
