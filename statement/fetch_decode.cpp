#include "statement/fetch_decode.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocolException.h>

#include <string>
#include <string_view>

#include "connection/checked_protocol.h"

namespace plexor::statement {

namespace {

using apache::thrift::TApplicationException;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;
namespace wire = apache::thrift::protocol;

// Deeper nesting than any FetchResults reply has is a hostile one.
constexpr int kMaxDepth = 32;

[[noreturn]] void malformed(const std::string& what) {
    throw TProtocolException(TProtocolException::INVALID_DATA, "Malformed FetchResults reply: " + what);
}

// The fewest bytes one value of a type takes on the wire.
size_t smallestSize(TType type) {
    switch (type) {
        case wire::T_BOOL:
        case wire::T_BYTE: return 1;
        case wire::T_I16: return 2;
        case wire::T_I32:
        case wire::T_STRING: return 4;
        case wire::T_I64:
        case wire::T_DOUBLE: return 8;
        case wire::T_STRUCT: return 1;  // its stop byte
        case wire::T_MAP: return 6;
        case wire::T_SET:
        case wire::T_LIST: return 5;
        default: malformed("unknown type " + std::to_string(static_cast<int>(type)));
    }
}

// Reads the binary protocol from a frame, checking every step against its end.
class Cursor {
  public:
    Cursor(const uint8_t* begin, size_t size) : begin_(begin), at_(begin), end_(begin + size) {}

    size_t left() const { return static_cast<size_t>(end_ - at_); }
    uint32_t offset() const { return static_cast<uint32_t>(at_ - begin_); }

    const uint8_t* take(size_t bytes) {
        if (bytes > left()) malformed("a value runs past the end of the reply");
        const uint8_t* start = at_;
        at_ += bytes;
        return start;
    }
    uint8_t byte() { return *take(1); }
    int16_t i16() { return wireInteger<int16_t>(take(2)); }
    int32_t i32() { return wireInteger<int32_t>(take(4)); }
    int64_t i64() { return wireInteger<int64_t>(take(8)); }
    // A field's or element's type: the byte is checked before it becomes a
    // TType (see connection/checked_protocol.h).
    TType type() {
        const uint8_t wireType = byte();
        if (!connection::isWireType(static_cast<int8_t>(wireType)))
            malformed("unknown type " + std::to_string(wireType));
        return static_cast<TType>(wireType);
    }

    // A string's or binary's bytes; its length must fit in what is left.
    std::string_view bytes() {
        const int32_t length = i32();
        if (length < 0 || static_cast<size_t>(length) > left())
            malformed("a string of " + std::to_string(length) + " bytes in " + std::to_string(left()));
        return std::string_view(reinterpret_cast<const char*>(take(static_cast<size_t>(length))),
                                static_cast<size_t>(length));
    }

    // A list's element count, checked against the bytes that remain: count
    // values of the type cannot take fewer than count times its smallest size.
    uint32_t count(TType type) {
        const int32_t count = i32();
        if (count < 0 || static_cast<size_t>(count) > left() / smallestSize(type))
            malformed("a list of " + std::to_string(count) + " values in " + std::to_string(left()) +
                      " bytes");
        return static_cast<uint32_t>(count);
    }

    void skip(TType type, int depth);

  private:
    const uint8_t* begin_;
    const uint8_t* at_;
    const uint8_t* end_;
};

void Cursor::skip(TType type, int depth) {
    if (depth > kMaxDepth) malformed("values nested deeper than " + std::to_string(kMaxDepth));
    switch (type) {
        case wire::T_STRING: bytes(); return;
        case wire::T_STRUCT:
            for (TType field = this->type(); field != wire::T_STOP; field = this->type()) {
                i16();
                skip(field, depth + 1);
            }
            return;
        case wire::T_MAP: {
            const TType key = this->type();
            const TType value = this->type();
            const int32_t entries = i32();
            if (entries < 0 ||
                static_cast<size_t>(entries) > left() / (smallestSize(key) + smallestSize(value)))
                malformed("a map of " + std::to_string(entries) + " entries in " + std::to_string(left()) +
                          " bytes");
            for (int32_t i = 0; i < entries; ++i) {
                skip(key, depth + 1);
                skip(value, depth + 1);
            }
            return;
        }
        case wire::T_SET:
        case wire::T_LIST: {
            const TType element = this->type();
            const uint32_t values = count(element);
            for (uint32_t i = 0; i < values; ++i) skip(element, depth + 1);
            return;
        }
        default: take(smallestSize(type)); return;
    }
}

// Calls readField(id, type) for every field of the struct that comes next;
// readField returns false for a field it does not read, which is skipped.
template <typename ReadField>
void readStruct(Cursor& in, int depth, ReadField readField) {
    if (depth > kMaxDepth) malformed("values nested deeper than " + std::to_string(kMaxDepth));
    for (TType type = in.type(); type != wire::T_STOP; type = in.type()) {
        const int16_t id = in.i16();
        if (!readField(id, type)) in.skip(type, depth + 1);
    }
}

std::string text(std::string_view bytes) { return std::string(bytes); }

void readStatus(Cursor& in, int depth, hive::TStatus& status) {
    status = hive::TStatus();
    bool haveCode = false;
    readStruct(in, depth, [&](int16_t id, TType type) {
        if (id == 1 && type == wire::T_I32) {
            status.statusCode = static_cast<hive::TStatusCode::type>(in.i32());
            return haveCode = true;
        }
        if (id == 2 && type == wire::T_LIST) {
            const TType element = in.type();
            const uint32_t count = in.count(element);
            if (element != wire::T_STRING) malformed("info messages that are not strings");
            for (uint32_t i = 0; i < count; ++i) status.infoMessages.push_back(text(in.bytes()));
            return status.__isset.infoMessages = true;
        }
        if (id == 3 && type == wire::T_STRING) {
            status.sqlState = text(in.bytes());
            return status.__isset.sqlState = true;
        }
        if (id == 4 && type == wire::T_I32) {
            status.errorCode = in.i32();
            return status.__isset.errorCode = true;
        }
        if (id == 5 && type == wire::T_STRING) {
            status.errorMessage = text(in.bytes());
            return status.__isset.errorMessage = true;
        }
        return false;
    });
    if (!haveCode) malformed("a status without a status code");
}

// The element type and size of each TColumn member's values, by field id (1..8).
struct MemberShape {
    ValueKind kind;
    TType element;
    size_t width;  // bytes per value; 0 for strings and binaries
};
constexpr MemberShape kMembers[] = {
    {ValueKind::Bool, wire::T_BOOL, 1},     {ValueKind::Byte, wire::T_BYTE, 1},
    {ValueKind::I16, wire::T_I16, 2},       {ValueKind::I32, wire::T_I32, 4},
    {ValueKind::I64, wire::T_I64, 8},       {ValueKind::Double, wire::T_DOUBLE, 8},
    {ValueKind::String, wire::T_STRING, 0}, {ValueKind::Binary, wire::T_STRING, 0},
};

// One typed column (TBoolColumn ... TBinaryColumn): values and nulls, both required.
void readTypedColumn(Cursor& in, int depth, const MemberShape& shape, const uint8_t* frame,
                     BlockColumn& column) {
    bool haveValues = false;
    bool haveNulls = false;
    readStruct(in, depth, [&](int16_t id, TType type) {
        if (id == 1 && type == wire::T_LIST) {
            const TType element = in.type();
            if (element != shape.element) malformed("a column's values are not of its kind");
            column.count = in.count(element);
            if (shape.width != 0) {
                column.values = in.take(column.count * shape.width);
            } else {
                column.frame = frame;
                column.strings.resize(column.count);
                for (uint32_t i = 0; i < column.count; ++i) {
                    column.strings[i] = in.offset();
                    in.bytes();
                }
            }
            return haveValues = true;
        }
        if (id == 2 && type == wire::T_STRING) {
            const std::string_view nulls = in.bytes();
            column.nulls = reinterpret_cast<const uint8_t*>(nulls.data());
            column.nullBytes = static_cast<uint32_t>(nulls.size());
            return haveNulls = true;
        }
        return false;
    });
    if (!haveValues || !haveNulls) malformed("a column without its values or its NULL bitmap");
}

// A TColumn union: exactly one member says the column's kind and holds its values.
void readColumn(Cursor& in, int depth, const uint8_t* frame, BlockColumn& column) {
    column.kind = ValueKind::Null;
    column.count = 0;
    column.values = nullptr;
    column.nulls = nullptr;
    column.nullBytes = 0;
    readStruct(in, depth, [&](int16_t id, TType type) {
        if (id < 1 || id > 8 || type != wire::T_STRUCT) return false;
        if (column.kind != ValueKind::Null) malformed("a column of two kinds");
        const MemberShape& shape = kMembers[id - 1];
        readTypedColumn(in, depth + 1, shape, frame, column);
        column.kind = shape.kind;
        return true;
    });
}

void readColumns(Cursor& in, int depth, const uint8_t* frame, std::vector<BlockColumn>& columns) {
    const TType element = in.type();
    const uint32_t count = in.count(element);
    if (element != wire::T_STRUCT) malformed("columns that are not structs");
    columns.resize(count);
    for (BlockColumn& column : columns) readColumn(in, depth + 1, frame, column);
}

void readRowSet(Cursor& in, int depth, const uint8_t* frame, std::vector<BlockColumn>& columns,
                bool& haveColumns) {
    bool haveOffset = false;
    bool haveRows = false;
    readStruct(in, depth, [&](int16_t id, TType type) {
        if (id == 1 && type == wire::T_I64) {
            in.i64();
            return haveOffset = true;
        }
        if (id == 2 && type == wire::T_LIST) {
            // Row-based blocks come only from servers older than the protocol
            // the driver asks for: their rows are passed over.
            in.skip(type, depth + 1);
            return haveRows = true;
        }
        if (id == 3 && type == wire::T_LIST) {
            readColumns(in, depth + 1, frame, columns);
            return haveColumns = true;
        }
        return false;
    });
    if (!haveOffset || !haveRows) malformed("a row set without its offset or rows");
}

void readResponse(Cursor& in, int depth, const uint8_t* frame, FetchReply& reply,
                  std::vector<BlockColumn>& columns) {
    bool haveStatus = false;
    bool haveColumns = false;
    readStruct(in, depth, [&](int16_t id, TType type) {
        if (id == 1 && type == wire::T_STRUCT) {
            readStatus(in, depth + 1, reply.status);
            return haveStatus = true;
        }
        if (id == 2 && type == wire::T_BOOL) {
            reply.hasMoreRows = in.byte() != 0;
            return true;
        }
        if (id == 3 && type == wire::T_STRUCT) {
            readRowSet(in, depth + 1, frame, columns, haveColumns);
            return true;
        }
        return false;
    });
    if (!haveStatus) malformed("a response without a status");
    // A reply without columns has none, whatever the previous one had.
    if (!haveColumns) columns.clear();
}

[[noreturn]] void throwApplicationException(Cursor& in) {
    std::string message;
    int32_t type = TApplicationException::UNKNOWN;
    readStruct(in, 1, [&](int16_t id, TType fieldType) {
        if (id == 1 && fieldType == wire::T_STRING) {
            message = text(in.bytes());
            return true;
        }
        if (id == 2 && fieldType == wire::T_I32) {
            type = in.i32();
            return true;
        }
        return false;
    });
    // A number the enumeration lacks would be no value of it: UNKNOWN instead.
    if (type < TApplicationException::UNKNOWN || type > TApplicationException::UNSUPPORTED_CLIENT_TYPE)
        type = TApplicationException::UNKNOWN;
    throw TApplicationException(static_cast<TApplicationException::TApplicationExceptionType>(type), message);
}

constexpr int32_t kVersionMask = static_cast<int32_t>(0xffff0000);
constexpr int32_t kVersion1 = static_cast<int32_t>(0x80010000);

// The message header: its kind as the number the wire gives (a byte that
// need not be a TMessageType).
int32_t readMessageBegin(Cursor& in, std::string_view& name) {
    const int32_t first = in.i32();
    if (first < 0) {
        if ((first & kVersionMask) != kVersion1) malformed("a message of an unknown protocol version");
        name = in.bytes();
        in.i32();  // sequence id
        return first & 0xff;
    }
    // Without a version: the name's length came first.
    if (static_cast<size_t>(first) > in.left()) malformed("a method name runs past the end of the reply");
    name = std::string_view(reinterpret_cast<const char*>(in.take(static_cast<size_t>(first))),
                            static_cast<size_t>(first));
    const int32_t type = in.byte();
    in.i32();
    return type;
}

}  // namespace

void decodeFetchReply(const uint8_t* frame, size_t size, FetchReply& reply,
                      std::vector<BlockColumn>& columns) {
    reply = FetchReply();
    Cursor in(frame, size);
    std::string_view name;
    const int32_t type = readMessageBegin(in, name);
    if (type == wire::T_EXCEPTION) throwApplicationException(in);
    if (type != wire::T_REPLY)
        throw TApplicationException(TApplicationException::INVALID_MESSAGE_TYPE,
                                    "FetchResults failed: the reply is not a T_REPLY");
    if (name != "FetchResults")
        throw TApplicationException(TApplicationException::WRONG_METHOD_NAME,
                                    "FetchResults failed: the reply is for another call");
    // The result struct: field 0 is the response; anything else is passed over.
    bool haveSuccess = false;
    readStruct(in, 1, [&](int16_t id, TType fieldType) {
        if (id != 0 || fieldType != wire::T_STRUCT) return false;
        readResponse(in, 2, frame, reply, columns);
        return haveSuccess = true;
    });
    if (!haveSuccess)
        throw TApplicationException(TApplicationException::MISSING_RESULT,
                                    "FetchResults failed: unknown result");
}

}  // namespace plexor::statement
