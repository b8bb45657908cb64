// The protocol the session reads every reply with: type bytes and message
// kinds outside Thrift's enumerations are refused before they become one,
// lengths and counts the reply's bytes cannot hold before anything is sized
// by them, and well-formed replies read as with Thrift's own.
#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TCLIService.h"
#include "connection/checked_protocol.h"
#include "connection/session.h"

using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TMemoryBuffer;
using plexor::connection::CheckedBinaryProtocol;
namespace wire = apache::thrift::protocol;

namespace {

// Reads a GetOperationStatus reply from the bytes write puts out.
hive::TGetOperationStatusResp readReply(const std::function<void(CheckedBinaryProtocol&)>& write) {
    // One memory buffer serves both directions: write appends to it and the reads below consume it
    // from the start. The cases' "bytes left" are therefore exactly what write put behind the
    // point being read.
    auto buffer = std::make_shared<TMemoryBuffer>();
    CheckedBinaryProtocol protocol(buffer);
    write(protocol);
    std::string name;
    wire::TMessageType kind;
    int32_t sequence = 0;
    // The message header is read on its own, so a wrong kind or an oversized name throws here,
    // before any struct is touched.
    protocol.readMessageBegin(name, kind, sequence);
    hive::TGetOperationStatusResp response;
    hive::TCLIService_GetOperationStatus_presult result;
    // The presult form holds a pointer to the response instead of the response itself, so it must
    // be set before read fills it through field 0.
    result.success = &response;
    result.read(&protocol);
    return response;
}

void header(CheckedBinaryProtocol& out, int32_t kind = wire::T_REPLY) {
    // A strict binary header carries the version in the upper half and the kind in the low byte:
    // T_REPLY, 2, gives 0x80010002 and 12 gives 0x8001000c. It is put together by hand because
    // writeMessageBegin takes the enumeration, which has no 12.
    out.writeI32(static_cast<int32_t>(0x80010000) | kind);
    out.writeString(std::string("GetOperationStatus"));
    out.writeI32(0);
}

// The result struct up to its response's first field after the status.
void untilAfterStatus(CheckedBinaryProtocol& out) {
    header(out);
    // Field 0 is the call's result and field 1 the response's status. The binary protocol writes a
    // type byte and a 16-bit id but no name, hence the empty ones. No stop byte follows for either
    // struct: the caller ends them or breaks off.
    out.writeFieldBegin("", wire::T_STRUCT, 0);
    out.writeFieldBegin("", wire::T_STRUCT, 1);
    // The status writes its own stop byte, so the next byte is read as a field type of the
    // response.
    hive::TStatus().write(&out);
}

struct Case {
    const char* what;
    std::function<void(CheckedBinaryProtocol&)> write;
};

// Each case's reply fails to read with a TProtocolException of type.
void expectRefused(TProtocolException::TProtocolExceptionType type, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Another exception type is not caught and fails the test. A reader that ran past the end
        // of the buffer would throw a transport exception, so a pass shows the refusal came first.
        try {
            readReply(c.write);
            ADD_FAILURE() << c.what << " was read";
        } catch (const TProtocolException& error) {
            EXPECT_EQ(error.getType(), type) << c.what << ": " << error.what();
        }
    }
}

TEST(CheckedProtocolTest, AWellFormedReplyReads) {
    const hive::TGetOperationStatusResp response = readReply([](CheckedBinaryProtocol& out) {
        untilAfterStatus(out);
        out.writeFieldBegin("", wire::T_I32, 2);
        out.writeI32(hive::TOperationState::FINISHED_STATE);
        out.writeFieldBegin("", wire::T_MAP, 40);  // a newer server's field, passed over
        out.writeMapBegin(wire::T_STRING, wire::T_LIST, 1);
        out.writeString(std::string("k"));
        out.writeListBegin(wire::T_I64, 1);
        out.writeI64(7);
        // The first stop ends the response, the second the result struct around it.
        out.writeFieldStop();
        out.writeFieldStop();
    });
    EXPECT_EQ(plexor::connection::wireNumber(response.operationState), hive::TOperationState::FINISHED_STATE);
}

TEST(CheckedProtocolTest, BytesBeyondTheEnumerationsAreRefused) {
    expectRefused(TProtocolException::INVALID_DATA, {
        {"message kind 12", [](CheckedBinaryProtocol& out) { header(out, 12); }},
        {"message kind 0", [](CheckedBinaryProtocol& out) { header(out, 0); }},
        {"field type 0x80",
         [](CheckedBinaryProtocol& out) {
             untilAfterStatus(out);
             // No field id follows, so a reader that accepted the type would run out of bytes
             // instead of reporting INVALID_DATA.
             out.writeByte(static_cast<int8_t>(0x80));
         }},
        {"field type 41",
         [](CheckedBinaryProtocol& out) {
             untilAfterStatus(out);
             out.writeByte(41);
         }},
        {"list element type 200",
         [](CheckedBinaryProtocol& out) {
             untilAfterStatus(out);
             out.writeFieldBegin("", wire::T_LIST, 40);
             // Written as a raw byte, since 200 is no TType; as a signed byte it is -56. The count
             // of 1 has no bytes behind it either, so INVALID_DATA shows that the type is judged
             // before the size.
             out.writeByte(static_cast<int8_t>(200));
             out.writeI32(1);
         }},
        {"map value type 18",
         [](CheckedBinaryProtocol& out) {
             untilAfterStatus(out);
             out.writeFieldBegin("", wire::T_MAP, 40);
             out.writeByte(wire::T_STRING);
             out.writeByte(18);
             out.writeI32(1);
         }},
        {"set element type 1 (void)",
         [](CheckedBinaryProtocol& out) {
             untilAfterStatus(out);
             out.writeFieldBegin("", wire::T_SET, 40);
             // T_VOID is in Thrift's enumeration, but no value can have it, so membership alone is
             // not enough for an element.
             out.writeByte(1);
             out.writeI32(1);
         }},
    });
}

TEST(CheckedProtocolTest, LengthsAndCountsBeyondTheReplyAreRefused) {
    // Captures by value, because the returned writer runs after element and count are gone. The
    // i64 behind the list header is the 8 bytes the cases count against.
    const auto listOf = [](wire::TType element, int32_t count) {
        return [=](CheckedBinaryProtocol& out) {
            untilAfterStatus(out);
            out.writeFieldBegin("", wire::T_LIST, 40);
            out.writeListBegin(element, uint32_t(count));
            out.writeI64(0);
        };
    };
    expectRefused(TProtocolException::SIZE_LIMIT, {
        {"a message name of 2^31-1 bytes",
         [](CheckedBinaryProtocol& out) {
             out.writeI32(static_cast<int32_t>(0x80010000) | wire::T_REPLY);
             out.writeI32(0x7fffffff);
         }},
        {"a string of 9 bytes with 8 left",
         [](CheckedBinaryProtocol& out) {
             untilAfterStatus(out);
             out.writeFieldBegin("", wire::T_STRING, 40);
             out.writeI32(9);
             out.writeI64(0);
         }},
        // 2^30 elements of 4 bytes: 2^32 bytes, 0 in 32 bits.
        {"2^30 i32s", listOf(wire::T_I32, 1 << 30)},
        // A struct takes its T_STOP byte at least; Thrift counts none.
        {"2^21 structs", listOf(wire::T_STRUCT, 1 << 21)},
        {"9 bools with 8 bytes left", listOf(wire::T_BOOL, 9)},
        {"a map of 2 strings to 1 byte with 8 bytes left",
         [](CheckedBinaryProtocol& out) {
             untilAfterStatus(out);
             out.writeFieldBegin("", wire::T_MAP, 40);
             // An entry takes at least 5 bytes, 4 for the string's length and 1 for the value, so
             // two need 10.
             out.writeMapBegin(wire::T_STRING, wire::T_BYTE, 2);
             out.writeI64(0);
         }},
    });
}

TEST(CheckedProtocolTest, NestingBeyondThriftsLimitIsRefused) {
    expectRefused(TProtocolException::DEPTH_LIMIT, {
        {"lists in lists 100 deep",
         [](CheckedBinaryProtocol& out) {
             untilAfterStatus(out);
             out.writeFieldBegin("", wire::T_LIST, 40);
             // Each list holds one list and the innermost is empty, so all counts fit their bytes
             // and the depth alone is wrong. Thrift's default limit is 64.
             for (int depth = 0; depth < 100; ++depth) out.writeListBegin(wire::T_LIST, 1);
             out.writeListBegin(wire::T_BOOL, 0);
         }},
    });
}

}  // namespace
