#pragma once
// The binary protocol the generated client reads replies with. Thrift's own
// turns a reply's type bytes into TType and TMessageType values as they come,
// and a byte outside those enumerations is no value of them (loading one is
// undefined behaviour); this one refuses such a byte with a TProtocolException
// before it becomes a type. The block decoder (statement/fetch_decode.cpp)
// checks its type bytes against the same list.
//
// Thrift's own also sizes a string, and the generated readers a list, by the
// length or count the reply announces, before its bytes are read. This one
// reads whole messages held in memory (the session's MessageChannel, a
// TMemoryBuffer), which lend what is left of them, and refuses a length or
// a count that the bytes left cannot hold, so no reply is sized beyond its
// bytes.
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TVirtualProtocol.h>

#include <cstdint>
#include <memory>
#include <string>

namespace plexor::connection {

// Whether a byte is a type the binary protocol sends, T_STOP among them.
bool isWireType(int8_t type);

class CheckedBinaryProtocol
    : public apache::thrift::protocol::TVirtualProtocol<CheckedBinaryProtocol,
                                                        apache::thrift::protocol::TBinaryProtocol> {
  public:
    using TType = apache::thrift::protocol::TType;

    explicit CheckedBinaryProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport)
        : TVirtualProtocol(std::move(transport)) {}

    uint32_t readMessageBegin(std::string& name, apache::thrift::protocol::TMessageType& type, int32_t& sequence);
    uint32_t readString(std::string& text);
    uint32_t readBinary(std::string& bytes) { return readString(bytes); }
    uint32_t readFieldBegin(std::string& name, TType& type, int16_t& id);
    uint32_t readMapBegin(TType& key, TType& value, uint32_t& size);
    uint32_t readListBegin(TType& element, uint32_t& size);
    uint32_t readSetBegin(TType& element, uint32_t& size);

  private:
    uint32_t readType(TType& type);
    // A container's count of elements, each taking at least elementBytes.
    uint32_t readSize(uint32_t& size, uint64_t elementBytes);
    // Refuses a value of bytes that runs past the end of the reply.
    void requireBytes(uint64_t bytes, const char* what);
};

}  // namespace plexor::connection
