#pragma once
// The result a statement holds: its column descriptions and its rows.
//
// A server result keeps one block at a time, exactly as FetchResults sent it:
// typed columns with their NULL bitmaps. A value is converted straight from
// that form into the application's buffer, so text is only made when the
// application asks for text, and nothing is allocated per value.
//
// A result the driver builds itself (catalog functions) holds all its rows as
// text cells instead. Both kinds are read through cellValue, so SQLFetch,
// SQLGetData and the column description functions serve them alike.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "TCLIService_types.h"
#include "connection/reply_reader.h"
#include "driver/server_types.h"
#include "driver/text.h"

namespace hive = apache::hive::service::rpc::thrift;

namespace plexor::driver {
struct Connection;
}
namespace plexor::driver {
struct Statement;
}

namespace plexor::statement {

// One result column: the IRD record behind SQLDescribeCol and SQLColAttribute.
struct ColumnRecord {
    uint8_t autoUnique = 0;
    int32_t nullable = 0;     // 1 SQL_NULLABLE, 0 SQL_NO_NULLS, anything else SQL_NULLABLE_UNKNOWN
    uint8_t isSigned = 0;     // SQL_DESC_UNSIGNED is its negation
    int32_t columnSize = 0;   // characters of text, bytes of binary, digits of numbers
    int32_t displaySize = 0;  // characters of the value as text
    int32_t octetLength = 0;  // bytes of the value
    std::string label;        // preferred for SQL_DESC_NAME when not empty
    std::string name;
    std::string schemaName;
    std::string catalogName;
    std::string tableName;
    int32_t precision = 0;
    int32_t scale = 0;
    int32_t sqlType = 0;  // concise (and verbose) SQL type
    std::string typeName;
    int32_t serverType = -1;  // the protocol's type id; -1 when the column is not the server's
};

// How a value travels: the TColumn kind of a server column, or text.
enum class ValueKind : uint8_t { Null, Bool, Byte, I16, I32, I64, Double, String, Binary };

// The kinds whose values travel in Value::integer.
inline bool isIntegerKind(ValueKind kind) {
    return kind == ValueKind::Bool || kind == ValueKind::Byte || kind == ValueKind::I16 ||
           kind == ValueKind::I32 || kind == ValueKind::I64;
}

// One value as the conversions see it. bytes points into the block or the row
// that holds the value and is valid until that block or row is released.
struct Value {
    ValueKind kind = ValueKind::Null;
    int64_t integer = 0;     // Bool (0 or 1), Byte, I16, I32, I64
    double real = 0.0;       // Double
    std::string_view bytes;  // String, Binary
};

// Where the values of one column of the current block sit: in the frame the
// block came in, as the wire has them (see fetch_decode.h).
struct BlockColumn {
    ValueKind kind = ValueKind::Null;  // Null: the column holds no values
    uint32_t count = 0;                        // values the column holds
    const uint8_t* values = nullptr;           // fixed-size kinds: count big-endian values back to back
    const uint8_t* frame = nullptr;            // String, Binary: the frame strings index
    std::vector<uint32_t> strings;             // String, Binary: offset of each value's 4-byte length
    uint32_t firstString = 0;                  // String, Binary of a kept block: strings[0] (see scroll.h)
    const uint8_t* nulls = nullptr;            // the NULL bitmap, least significant bit first
    uint32_t nullBytes = 0;
};

// What a FetchResults reply says besides its block.
struct FetchReply {
    hive::TStatus status;
    bool hasMoreRows = false;
};

// One row of a locally built result: a text (UTF-8) per column. A cell that is
// nullopt, or beyond the end of the vector, is NULL.
struct Row {
    std::vector<std::optional<std::string>> textCells;
};

// Where SQLFetch puts one bound column's values (see fetch.cpp).
struct BoundColumn {
    int number = 0;                       // 1-based column number
    const ColumnRecord* column = nullptr;  // null: no such column in the result
    int16_t cType = 0;                    // SQL_C_DEFAULT already resolved
    int16_t precision = 0;                // of SQL_C_NUMERIC targets (0: the column's)
    int16_t scale = 0;
    int64_t bufferLength = 0;
    char* data = nullptr;  // bind offset applied
    char* length = nullptr;
    int64_t stride = 0;
    int64_t lengthStride = 0;
};

// Progress through a value delivered piece by piece (SQLGetData): what has
// gone out so far (bytes of text or binary, units of wide text, digits
// of hexadecimal text), and whether all of it has. Wide text also keeps where
// its conversion has got to and, once counted, the whole value's units.
struct Piece {
    int64_t offset = 0;
    driver::WideProgress wide;
    int64_t total = -1;
    bool done = false;
};

// The (value kind, C type) pairs that convert without convertValue's lookups
// and checks (see storeFast in convert.h): whole columns of a block in one
// loop each (SQLFetch), and the values SQLGetData reads as in the row before.
enum class FastPath : uint8_t {
    None,
    Integer32,
    Integer64,
    Real64,
    Text,
    IntegerText,
    NumberText,
    Timestamp,
};

// What SQLGetData found out about a column's target when it last read that
// column, so that the next row's call skips the lookups: the C type asked
// for, which is known to be acceptable (kNone: none yet, no SQLSMALLINT),
// whether values may go out as whole text at once (SQL_C_CHAR, and the
// column's values are not shown as hexadecimal digits), and else the fast
// path of a fixed-size target for values of kind.
struct GetDataTarget {
    static constexpr int32_t kNone = INT32_MIN;
    int32_t cType = kNone;
    bool wholeText = false;
    ValueKind kind = ValueKind::Null;
    FastPath fixed = FastPath::None;
};

// A block a static result has read, kept so that its rows can be fetched
// again. While it is the current block, its frame and columns are lent to
// the result set's frame and blockColumns (swapped, so nothing is copied).
// Kept, it holds its frame as it came and no index of its strings (see scroll.h).
struct KeptBlock {
    std::vector<uint8_t> frame;
    std::vector<BlockColumn> columns;
    int64_t firstRow = 0;  // in the whole result, 0-based
    int64_t rows = 0;
};

// Where a static cursor is: before the first row, on a rowset, or past the end.
struct CursorPosition {
    enum class Where : uint8_t { BeforeStart, OnRowset, AfterEnd };
    Where where = Where::BeforeStart;
    int64_t firstRow = 0;  // OnRowset: the rowset's first row, 1-based
};

// A server result is also where the block asked for ahead is read to (see
// fetch.cpp): the session's reader thread reads it into nextFrame.
struct ResultSet : connection::ReplyAhead {
    ResultSet() = default;
    // Closes the server operation, if it is still open. Never throws.
    ~ResultSet() override;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    std::vector<uint8_t>& replyFrame() override;
    void arrived() override;
    void taken(std::exception_ptr failure) override;

    std::vector<ColumnRecord> columns;

    // A result built by the driver holds every row here. A fresh result set is
    // local and empty; runStatement makes it a server result.
    bool local = true;
    std::vector<Row> rows;

    // A server result: the current block, as its reply came (frame), and
    // where each column's values sit in it. The frame's memory is kept and
    // read over by the next block, for the life of the result.
    std::vector<uint8_t> frame;
    std::vector<BlockColumn> blockColumns;
    int64_t blockRowCount = 0;

    // The server operation the rows come from. It stays open on the server
    // until the result set goes, which closes it.
    driver::Connection* conn = nullptr;
    hive::TOperationHandle operation;
    bool operationOpen = false;
    // Some servers always send hasMoreRows false; once a block has said true,
    // the server is known to set it and a later false ends the result.
    bool serverSetsMoreRows = false;
    // The rows the statement changed, as the server reported them; -1 when it
    // did not (a result set, DDL, a server that does not say).
    int64_t modifiedRows = -1;
    bool serverAtEnd = false;
    // Waiting for the operation to end, over one or more calls: when it
    // started, the query timeout's deadline (limit 0: none), the pause the
    // synchronous wait makes before the next poll and the one after it.
    struct OperationWait {
        std::chrono::steady_clock::time_point start;
        std::chrono::steady_clock::time_point deadline;
        int32_t limit = 0;
        std::chrono::microseconds pauseBefore{0};
        std::chrono::microseconds pause{0};
    } wait;
    // The rows the next FetchResults asks for; 0 before the first (see nextBlockRows).
    int32_t nextBlockRows = 0;
    // The caller drains the result at once (OperationRequest::drainedAtOnce):
    // the first two blocks are asked for with the schema (see askFirstBlocksWith).
    bool blocksWithSchema = false;
    // Overlapped fetching: the next block is asked for as soon as one
    // arrives, and the session's reader thread reads its reply into
    // nextFrame and decodes it there (nextColumns, nextReply) while the
    // application reads this one. It is taken when the block is needed, or
    // earlier when another request must go out on the connection meanwhile.
    enum class Ahead : uint8_t { None, InFlight, Arrived, Failed };
    Ahead ahead = Ahead::None;
    std::vector<uint8_t> nextFrame;
    std::vector<BlockColumn> nextColumns;
    FetchReply nextReply;
    std::exception_ptr aheadFailure;  // what asking for it, reading or decoding it threw (Failed)
    // The reply of the block after the one ahead, read with it and kept whole
    // until that one is taken (see askFirstBlocksWith); empty when none.
    std::vector<uint8_t> followingFrame;

    // The cursor: the next row (of the block, or of rows) SQLFetch delivers,
    // and the row SQLGetData reads (-1: none, before the start, past the end,
    // or in a block that has been replaced).
    int64_t nextRow = 0;
    int64_t currentRow = -1;
    // Rows delivered so far, over every block: SQL_ATTR_ROW_NUMBER counts them.
    int64_t rowsDelivered = 0;
    // SQLGetData's progress through one value of the current row: the column
    // read last (0: none) and how much of it has gone out.
    int getDataColumn = 0;
    Piece getDataPiece;
    std::vector<GetDataTarget> getDataTargets;  // one per column, once SQLGetData has run

    // A static cursor (SQL_ATTR_CURSOR_TYPE when the result came) keeps every
    // block it reads, in order, and fetches in any direction; a forward-only
    // one keeps the current block only. keptBlocks[shownBlock] is the block
    // lent to frame and blockColumns (none when shownBlock is past the end);
    // blockFirstRow is the current block's first row in the whole result (0
    // for a local result, whose rows are all held). See scroll.h.
    bool scrollable = false;
    std::vector<KeptBlock> keptBlocks;
    size_t shownBlock = 0;
    // The bytes the kept blocks hold, whether a block was refused for
    // going beyond STATICCURSORMAXMB (the result then reads no further),
    // and the string indexes of the current block's columns while it is kept.
    int64_t keptBytes = 0;
    bool keptTooLarge = false;
    std::vector<std::vector<uint32_t>> spareStringIndexes;
    int64_t blockFirstRow = 0;
    CursorPosition position;
    int64_t positionRowsetSize = 0;  // the rowset size of the fetch that moved there

    // SQLFetch's plan of the bound columns, rebuilt on every call, the
    // rowset's row statuses and the cells left to the full conversion; kept
    // here so that their memory is reused.
    std::vector<BoundColumn> bound;
    std::vector<uint16_t> rowStatus;
    std::vector<uint8_t> pendingCells;
};

inline bool nullBit(const BlockColumn& column, int64_t row) {
    // Least significant bit first; bytes the server left off mean "not NULL".
    const auto byte = static_cast<size_t>(row >> 3);
    return byte < column.nullBytes && ((column.nulls[byte] >> (row & 7)) & 1) != 0;
}

// Big-endian integers of the wire, read from anywhere in the frame: one
// load and a byte swap on little-endian hosts.
template <typename Integer>
Integer wireInteger(const uint8_t* at) {
    using Unsigned = std::make_unsigned_t<Integer>;
    static_assert(sizeof(Unsigned) <= 8);
    Unsigned value = 0;
    std::memcpy(&value, at, sizeof value);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if constexpr (sizeof value == 2) value = __builtin_bswap16(value);
    if constexpr (sizeof value == 4) value = __builtin_bswap32(value);
    if constexpr (sizeof value == 8) value = __builtin_bswap64(value);
#endif
    return static_cast<Integer>(value);
}

// The bytes of a String or Binary column's value in row i (not NULL).
inline std::string_view blockBytes(const BlockColumn& column, size_t i) {
    const uint8_t* at = column.frame + column.strings[i];
    return std::string_view(reinterpret_cast<const char*>(at + 4), wireInteger<uint32_t>(at));
}

[[gnu::always_inline]] inline Value blockValue(const BlockColumn& column, int64_t row) {
    Value value;
    if (column.kind == ValueKind::Null || nullBit(column, row)) return value;
    const auto i = static_cast<size_t>(row);
    value.kind = column.kind;
    switch (column.kind) {
        case ValueKind::Bool: value.integer = column.values[i] != 0 ? 1 : 0; break;
        case ValueKind::Byte: value.integer = static_cast<int8_t>(column.values[i]); break;
        case ValueKind::I16: value.integer = wireInteger<int16_t>(column.values + 2 * i); break;
        case ValueKind::I32: value.integer = wireInteger<int32_t>(column.values + 4 * i); break;
        case ValueKind::I64: value.integer = wireInteger<int64_t>(column.values + 8 * i); break;
        case ValueKind::Double: {
            const auto bits = wireInteger<uint64_t>(column.values + 8 * i);
            std::memcpy(&value.real, &bits, sizeof bits);
            break;
        }
        case ValueKind::String:
        case ValueKind::Binary: value.bytes = blockBytes(column, i); break;
        case ValueKind::Null: break;
    }
    return value;
}

// Rows the result set holds now: those of the current block, or all local rows.
inline int64_t rowsHeld(const ResultSet& rs) {
    return rs.local ? static_cast<int64_t>(rs.rows.size()) : rs.blockRowCount;
}

// The value of column (0-based) in row (0-based, below rowsHeld).
// Always inlined, as blockValue: they are read once for every value.
[[gnu::always_inline]] inline Value cellValue(const ResultSet& rs, int64_t row, size_t column) {
    if (!rs.local) {
        return column < rs.blockColumns.size() ? blockValue(rs.blockColumns[column], row) : Value{};
    }
    const auto& cells = rs.rows[static_cast<size_t>(row)].textCells;
    Value value;
    if (column < cells.size() && cells[column]) {
        value.kind = ValueKind::String;
        value.bytes = *cells[column];
    }
    return value;
}

// Checks the block just decoded into rs.blockColumns against the schema and
// makes it rs's current block: every column holds as many values as the
// first, each in the member its server type travels in, and the block has as
// many columns as the schema (a block without columns has no rows). True, or
// false with problem saying what disagrees (rs then holds no block).
bool setBlock(ResultSet& rs, std::string& problem);

// Sets the type and sizes of column.
void setDescription(ColumnRecord& column, const driver::ColumnDescription& described);

// Building a local result (catalog functions): add the columns, then the rows.
// The column's name is also its label; integer columns are signed; its sizes follow
// from its SQL type, length being the column size of a character column.
ColumnRecord& addLocalColumn(ResultSet& rs, const char* name, int sqlType, int length, int nullable);
// A new row at the end, every cell NULL until set (assign row.textCells).
Row& addLocalRow(ResultSet& rs);
// The text of one cell of a row; empty for NULL or a missing cell.
std::string rowText(const Row& row, size_t column);

// The statement takes the result set over: it replaces (and releases) the
// previous one, the cursor starts before the first row (and scrolls when the
// statement's cursor type is static), and the IRD count and the row count
// follow the new result.
void attachResultSet(driver::Statement& stmt, std::shared_ptr<ResultSet> resultSet);

// Releases the statement's result (closing its server operation) and keeps
// its prepared text, as closing a cursor does.
void closeResultSet(driver::Statement& stmt);

}  // namespace plexor::statement
