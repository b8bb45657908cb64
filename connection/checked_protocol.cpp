#include "connection/checked_protocol.h"

#include <thrift/protocol/TProtocolException.h>

#include <cstring>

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
        throw TProtocolException(TProtocolException::INVALID_DATA, "Unknown type " + std::to_string(byte));
    type = static_cast<TType>(byte);
    return read;
}

uint32_t CheckedBinaryProtocol::readSize(uint32_t& size) {
    int32_t count = 0;
    const uint32_t read = readI32(count);
    if (count < 0) throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
    if (container_limit_ != 0 && count > container_limit_) throw TProtocolException(TProtocolException::SIZE_LIMIT);
    size = static_cast<uint32_t>(count);
    return read;
}

uint32_t CheckedBinaryProtocol::readMessageBegin(std::string& name, wire::TMessageType& type, int32_t& sequence) {
    // Thrift's reader only stores the byte into type; it is read here as the
    // number it is.
    const uint32_t read = wire::TBinaryProtocol::readMessageBegin(name, type, sequence);
    int32_t number = 0;
    static_assert(sizeof type == sizeof number);
    std::memcpy(&number, &type, sizeof number);
    if (number < wire::T_CALL || number > wire::T_ONEWAY)
        throw TProtocolException(TProtocolException::INVALID_DATA, "Unknown message type " + std::to_string(number));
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
    read += readSize(size);
    wire::TMap map(key, value, size);
    checkReadBytesAvailable(map);
    return read;
}

template <typename Collection>
uint32_t CheckedBinaryProtocol::readElements(TType& element, uint32_t& size) {
    uint32_t read = readType(element);
    read += readSize(size);
    Collection collection(element, size);
    checkReadBytesAvailable(collection);
    return read;
}

uint32_t CheckedBinaryProtocol::readListBegin(TType& element, uint32_t& size) {
    return readElements<wire::TList>(element, size);
}

uint32_t CheckedBinaryProtocol::readSetBegin(TType& element, uint32_t& size) {
    return readElements<wire::TSet>(element, size);
}

}  // namespace plexor::connection
