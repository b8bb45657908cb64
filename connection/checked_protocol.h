#pragma once
// The binary protocol the generated client reads replies with. Thrift's own
// turns a reply's type bytes into TType and TMessageType values as they come,
// and a byte outside those enumerations is no value of them (loading one is
// undefined behaviour); this one refuses such a byte with a TProtocolException
// before it becomes a type. The block decoder (statement/fetch_decode.cpp)
// checks its type bytes against the same list.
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
    uint32_t readFieldBegin(std::string& name, TType& type, int16_t& id);
    uint32_t readMapBegin(TType& key, TType& value, uint32_t& size);
    uint32_t readListBegin(TType& element, uint32_t& size);
    uint32_t readSetBegin(TType& element, uint32_t& size);

  private:
    uint32_t readType(TType& type);
    uint32_t readSize(uint32_t& size);
    // A list's or set's header (Collection: TList or TSet).
    template <typename Collection>
    uint32_t readElements(TType& element, uint32_t& size);
};

}  // namespace plexor::connection
