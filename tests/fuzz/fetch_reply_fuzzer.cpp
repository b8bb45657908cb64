// libFuzzer target: FetchResults reply bytes through the block decoder, as a
// block arrives from the socket. Every value of a reply the decoder takes is
// read as SQLFetch reads it (blockValue), so a length or offset it let through
// that points outside the reply is an ASan finding; and where the generated
// Thrift reader takes the reply too, the decoder must give its status code,
// hasMoreRows and values.
#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TCLIService.h"
#include "connection/checked_protocol.h"
#include "connection/session.h"
#include "fuzz_check.h"
#include "statement/fetch_decode.h"

namespace {

using namespace plexor::statement;
using plexor::fuzz::check;
using apache::thrift::TException;
using apache::thrift::transport::TMemoryBuffer;

// The generated reader's answer, through the protocol the session reads every
// other reply with, or null where it refuses the bytes. Its limits keep it
// from sizing containers beyond the reply.
std::unique_ptr<hive::TFetchResultsResp> generatedReading(const uint8_t* data, size_t size) {
    auto buffer = std::make_shared<TMemoryBuffer>(const_cast<uint8_t*>(data), static_cast<uint32_t>(size));
    plexor::connection::CheckedBinaryProtocol protocol(buffer);
    protocol.setStringSizeLimit(static_cast<int32_t>(size));
    protocol.setContainerSizeLimit(static_cast<int32_t>(size));
    auto response = std::make_unique<hive::TFetchResultsResp>();
    try {
        std::string name;
        apache::thrift::protocol::TMessageType type;
        int32_t sequence = 0;
        protocol.readMessageBegin(name, type, sequence);
        if (type != apache::thrift::protocol::T_REPLY || name != "FetchResults") return nullptr;
        hive::TCLIService_FetchResults_presult result;
        result.success = response.get();
        result.read(&protocol);
        if (!result.__isset.success) return nullptr;
    } catch (const TException&) {
        return nullptr;
    }
    return response;
}

bool sameValue(const Value& decoded, const Value& expected) {
    if (decoded.kind != expected.kind) return false;
    switch (decoded.kind) {
        case ValueKind::Null: return true;
        case ValueKind::Double: return std::memcmp(&decoded.real, &expected.real, sizeof decoded.real) == 0;
        case ValueKind::String:
        case ValueKind::Binary: return decoded.bytes == expected.bytes;
        default: return decoded.integer == expected.integer;
    }
}

// Row row of the generated column as blockValue must give it.
template <typename Typed, typename Set>
Value expectedValue(ValueKind kind, const Typed& typed, size_t row, Set set) {
    Value value;
    const size_t byte = row / 8;
    if (byte < typed.nulls.size() && ((static_cast<unsigned char>(typed.nulls[byte]) >> (row % 8)) & 1)) return value;
    value.kind = kind;
    set(value, typed.values[row]);
    return value;
}

template <typename Typed, typename Set>
void compareColumn(const BlockColumn& decoded, ValueKind kind, const Typed& typed, Set set) {
    check(decoded.kind == kind, "the decoded column is of the generated column's kind");
    check(decoded.count == typed.values.size(), "the decoded column holds as many values");
    for (size_t row = 0; row < typed.values.size(); ++row)
        check(sameValue(blockValue(decoded, static_cast<int64_t>(row)), expectedValue(kind, typed, row, set)),
              "each decoded value is the generated reader's");
}

void compareColumn(const BlockColumn& decoded, const hive::TColumn& c) {
    auto integer = [](Value& v, auto x) { v.integer = static_cast<int64_t>(x); };
    auto real = [](Value& v, double x) { v.real = x; };
    auto bytes = [](Value& v, const std::string& x) { v.bytes = x; };
    if (c.__isset.boolVal) return compareColumn(decoded, ValueKind::Bool, c.boolVal, integer);
    if (c.__isset.byteVal) return compareColumn(decoded, ValueKind::Byte, c.byteVal, integer);
    if (c.__isset.i16Val) return compareColumn(decoded, ValueKind::I16, c.i16Val, integer);
    if (c.__isset.i32Val) return compareColumn(decoded, ValueKind::I32, c.i32Val, integer);
    if (c.__isset.i64Val) return compareColumn(decoded, ValueKind::I64, c.i64Val, integer);
    if (c.__isset.doubleVal) return compareColumn(decoded, ValueKind::Double, c.doubleVal, real);
    if (c.__isset.stringVal) return compareColumn(decoded, ValueKind::String, c.stringVal, bytes);
    if (c.__isset.binaryVal) return compareColumn(decoded, ValueKind::Binary, c.binaryVal, bytes);
    check(decoded.kind == ValueKind::Null && decoded.count == 0, "a column without a member holds no values");
}

// Every value as SQLFetch reads it, whatever the generated reader says.
void readEveryValue(const std::vector<BlockColumn>& columns) {
    size_t bytes = 0;
    for (const BlockColumn& column : columns)
        for (uint32_t row = 0; row < column.count; ++row) bytes += blockValue(column, row).bytes.size();
    check(bytes <= (size_t(1) << 31), "the values fit in the reply");
}

void compare(const FetchReply& reply, const std::vector<BlockColumn>& columns,
             const hive::TFetchResultsResp& expected) {
    check(plexor::connection::wireNumber(reply.status.statusCode) ==
              plexor::connection::wireNumber(expected.status.statusCode),
          "the status code is the generated reader's");
    check(reply.hasMoreRows == expected.hasMoreRows, "hasMoreRows is the generated reader's");
    const std::vector<hive::TColumn>& generated = expected.results.columns;
    check(columns.size() == generated.size(), "as many columns as the generated reader's");
    for (size_t c = 0; c < columns.size(); ++c) compareColumn(columns[c], generated[c]);
}

// The reply the generated reader read, written again as the generated
// writer writes it: each field once, in order.
std::vector<uint8_t> rewritten(const hive::TFetchResultsResp& response) {
    auto buffer = std::make_shared<TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    hive::TCLIService_FetchResults_result result;
    result.success = response;
    result.__isset.success = true;
    protocol.writeMessageBegin("FetchResults", apache::thrift::protocol::T_REPLY, 0);
    result.write(&protocol);
    protocol.writeMessageEnd();
    const std::string bytes = buffer->getBufferAsString();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The generated reader keeps every member of a TColumn union it meets, and its
// writer writes them all; the decoder refuses such a column, as it should.
bool eachColumnOneKind(const hive::TFetchResultsResp& response) {
    for (const hive::TColumn& c : response.results.columns) {
        const auto& set = c.__isset;
        if (set.boolVal + set.byteVal + set.i16Val + set.i32Val + set.i64Val + set.doubleVal + set.stringVal +
                set.binaryVal >
            1)
            return false;
    }
    return true;
}

bool knownStatus(const hive::TStatus& status) {
    const int32_t code = plexor::connection::wireNumber(status.statusCode);
    return code >= hive::TStatusCode::SUCCESS_STATUS && code <= hive::TStatusCode::INVALID_HANDLE_STATUS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept from one reply to the next, as a result keeps its block columns.
    static FetchReply reply;
    static std::vector<BlockColumn> columns;
    try {
        decodeFetchReply(data, size, reply, columns);
    } catch (const TException&) {
        return 0;
    }
    readEveryValue(columns);
    // A field sent twice is read afresh by the decoder and over the first by
    // the generated reader, so the two are set side by side on the reply as
    // the generated writer puts it. (The writer cannot write a status code
    // the enumeration lacks.)
    const std::unique_ptr<hive::TFetchResultsResp> expected = generatedReading(data, size);
    if (expected == nullptr || !knownStatus(expected->status) || !eachColumnOneKind(*expected)) return 0;
    const std::vector<uint8_t> again = rewritten(*expected);
    try {
        decodeFetchReply(again.data(), again.size(), reply, columns);
    } catch (const TException&) {
        check(false, "the decoder reads what the generated writer wrote");
    }
    compare(reply, columns, *expected);
    return 0;
}
