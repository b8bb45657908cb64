#include "statement/result_set.h"

#include <mutex>

#include "TCLIService.h"
#include "driver/handles.h"
#include "driver/log.h"
#include "driver/server_types.h"
#include "connection/session.h"
#include "statement/server_call.h"

namespace plexor::statement {
using namespace driver;

namespace {

// The TColumn member values of a server type travel in; Null where any will
// do (a NULL-typed column, or one the driver does not know as the server's).
ValueKind wireKindOf(int32_t serverType) {
    if (serverType < 0 || driver::serverTypeById(serverType).name == nullptr) return ValueKind::Null;
    switch (serverType) {
        case hive::TTypeId::NULL_TYPE: return ValueKind::Null;
        case hive::TTypeId::BOOLEAN_TYPE: return ValueKind::Bool;
        case hive::TTypeId::TINYINT_TYPE: return ValueKind::Byte;
        case hive::TTypeId::SMALLINT_TYPE: return ValueKind::I16;
        case hive::TTypeId::INT_TYPE: return ValueKind::I32;
        case hive::TTypeId::BIGINT_TYPE: return ValueKind::I64;
        case hive::TTypeId::FLOAT_TYPE:
        case hive::TTypeId::DOUBLE_TYPE: return ValueKind::Double;
        case hive::TTypeId::BINARY_TYPE: return ValueKind::Binary;
        default: return ValueKind::String;
    }
}

const char* kindName(ValueKind kind) {
    static const char* const names[] = {"no",  "boolean", "byte",   "i16",   "i32",
                                        "i64", "double",  "string", "binary"};
    return names[static_cast<size_t>(kind)];
}

// Why the block disagrees with itself or the schema; empty when it does not.
std::string blockProblem(const std::vector<ColumnRecord>& schema, const std::vector<BlockColumn>& block) {
    if (block.empty()) return std::string();
    if (block.size() != schema.size())
        return "the block has " + std::to_string(block.size()) + " columns, the result " +
               std::to_string(schema.size());
    for (size_t c = 0; c < block.size(); ++c) {
        // Named only when something is wrong, not for each column of every sound block.
        const auto column = [c] { return "column " + std::to_string(c + 1); };
        const ValueKind expected = wireKindOf(schema[c].serverType);
        if (block[c].kind == ValueKind::Null) return column() + " holds no values";
        if (expected != ValueKind::Null && block[c].kind != expected)
            return column() + " holds " + kindName(block[c].kind) + " values where its type sends " +
                   kindName(expected) + " values";
        if (block[c].count != block[0].count)
            return column() + " holds " + std::to_string(block[c].count) + " values, column 1 " +
                   std::to_string(block[0].count);
    }
    return std::string();
}

}  // namespace

bool setBlock(ResultSet& rs, std::string& problem) {
    problem = blockProblem(rs.columns, rs.blockColumns);
    if (!problem.empty()) {
        rs.blockRowCount = 0;
        rs.blockColumns.clear();
        return false;
    }
    rs.blockRowCount = rs.blockColumns.empty() ? 0 : rs.blockColumns[0].count;
    return true;
}

void setDescription(ColumnRecord& column, const ColumnDescription& described) {
    column.sqlType = described.sqlType;
    column.columnSize = described.columnSize;
    column.displaySize = described.displaySize;
    column.octetLength = described.octetLength;
    column.precision = described.precision;
    column.scale = described.scale;
    column.isSigned = described.isSigned ? 1 : 0;
}

ColumnRecord& addLocalColumn(ResultSet& rs, const char* name, int sqlType, int length, int nullable) {
    ColumnRecord& column = rs.columns.emplace_back();
    column.name = name;
    column.label = name;
    column.nullable = nullable;
    // Catalog numbers such as DATA_TYPE (-9 for SQL_WVARCHAR) can be negative.
    const bool isSigned = sqlType == SQL_SMALLINT || sqlType == SQL_INTEGER;
    setDescription(column, describeSqlType(static_cast<SQLSMALLINT>(sqlType), length, 0, isSigned));
    return column;
}

Row& addLocalRow(ResultSet& rs) {
    Row& row = rs.rows.emplace_back();
    row.textCells.resize(rs.columns.size());
    return row;
}

std::string rowText(const Row& row, size_t column) {
    if (column >= row.textCells.size() || !row.textCells[column]) return std::string();
    return *row.textCells[column];
}

void attachResultSet(Statement& stmt, std::shared_ptr<ResultSet> resultSet) {
    std::shared_ptr<ResultSet> previous;  // released once the lock is let go
    {
        // SQLCancel on another thread looks at the attached result under this lock.
        std::unique_lock<RequestMutex> lock;
        if (stmt.conn != nullptr) lock = takeRequestLock(*stmt.conn);
        previous = std::move(stmt.ird.resultSet);
        stmt.ird.resultSet = std::move(resultSet);
        stmt.ird.count =
            stmt.ird.resultSet != nullptr ? static_cast<int16_t>(stmt.ird.resultSet->columns.size()) : 0;
        // A result the driver built holds every row; of a server's the count is unknown.
        const ResultSet* attached = stmt.ird.resultSet.get();
        stmt.rowCount = attached == nullptr ? 0
                        : attached->local   ? rowsHeld(*attached)
                                            : attached->modifiedRows;
        stmt.rowsetStartNum = 0;
        if (stmt.ird.resultSet != nullptr)
            stmt.ird.resultSet->scrollable = stmt.cursorType == SQL_CURSOR_STATIC;
    }
}

void closeResultSet(Statement& stmt) { attachResultSet(stmt, nullptr); }

ResultSet::~ResultSet() {
    if (conn == nullptr) return;
    // A block asked for ahead is read off the connection first (into nextFrame).
    auto lock = connection::lockRequests(*conn);
    if (!operationOpen || !hasLiveSession(*conn)) return;
    // Nobody waits for its answer: it may go out with the next request.
    conn->session->closeOperation(operation, serverAtEnd);
}

}  // namespace plexor::statement
