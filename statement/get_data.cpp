#include "driver/c_types.h"
#include "driver/log.h"
#include "driver/server_types.h"
#include "statement/convert.h"
#include "statement/descriptors.h"
#include "statement/fetch.h"
#include "statement/get_data.h"

namespace plexor::statement {
using namespace driver;

namespace {

// The target last found for the column (1 to the number of columns), when
// cType is the one asked then; otherwise cType is looked up and kept for the
// next row. Null when the C type is none the driver takes.
GetDataTarget* targetOf(ResultSet& rs, SQLUSMALLINT column, SQLSMALLINT cType) {
    if (column > rs.getDataTargets.size()) rs.getDataTargets.assign(rs.columns.size(), {});
    GetDataTarget& kept = rs.getDataTargets[column - 1u];
    if (kept.cType == cType) return &kept;
    const CTypeTraits* type = findCType(cType);
    if (type == nullptr || !type->accepted) return nullptr;
    kept = GetDataTarget{};
    kept.cType = cType;
    kept.wholeText = cType == SQL_C_CHAR && valueClass(rs.columns[column - 1u].sqlType) != ValueClass::Binary;
    return &kept;
}

// Notes the fast path of values of the kind just read into a fixed-size
// target, for the next row (text targets go out through copyWholeText).
void noteFixedPath(GetDataTarget& kept, const ColumnRecord& column, ValueKind kind) {
    if (kept.wholeText || kind == kept.kind || kind == ValueKind::Null) return;
    const auto cType = static_cast<SQLSMALLINT>(kept.cType);
    const FastPath path = fastPathOf(column, kind, resolveCType(cType, column));
    const bool fixedSize = path == FastPath::Integer32 || path == FastPath::Integer64 ||
                           path == FastPath::Real64 || path == FastPath::Timestamp;
    kept.kind = kind;
    kept.fixed = fixedSize ? path : FastPath::None;
}

}  // namespace

SQLRETURN getDataInFull(Statement& stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                        SQLLEN bufferLength, SQLLEN* lengthPtr) {
    ResultSet* rs = stmt.ird.resultSet.get();
    if (rs == nullptr || column < 1 || column > rs->columns.size()) {
        postDiag(stmt.diag, SqlState::InvalidDescriptorIndex, -1,
                 "Dynamic SQL error-invalid descriptor index");
        return SQL_ERROR;
    }
    if (rs->currentRow < 0) {
        postDiag(stmt.diag, SqlState::FunctionSequenceError, -1,
                 "CLI-specific condition-function sequence error");
        return SQL_ERROR;
    }
    // Most applications that read with SQLGetData bind nothing: no list to walk.
    if (stmt.ard.items != nullptr && findBoundColumn(stmt.ard, column) != nullptr) {
        postDiag(stmt.diag, SqlState::InvalidDescriptorIndex, -1,
                 "dynamic SQL error-invalid descriptor index");
        return SQL_ERROR;
    }
    stmt.diag.records.clear();
    // The driver does not claim SQL_GD_BLOCK: with more than one row in the
    // rowset there is no row SQLGetData could be said to read.
    if (stmt.ard.arraySize > 1) {
        postDiag(stmt.diag, SqlState::NotImplemented, -1,
                 "SQLGetData with a rowset of more than one row is not supported");
        return SQL_ERROR;
    }
    GetDataTarget* kept = targetOf(*rs, column, cType);
    if (kept == nullptr) {
        postDiag(stmt.diag, SqlState::InvalidBufferType, -1, "Program type out of range: %d", cType);
        return SQL_ERROR;
    }
    Piece& piece = rs->getDataPiece;
    if (rs->getDataColumn != column) {
        rs->getDataColumn = column;
        piece = Piece{};
    }
    if (piece.done) return SQL_NO_DATA;
    const ColumnRecord& described = rs->columns[column - 1u];
    const Value value = cellValue(*rs, rs->currentRow, column - 1u);
    const Target target{cType, data, bufferLength, lengthPtr};
    if (kept->wholeText && copyWholeText(described, value, target, &piece)) return SQL_SUCCESS;
    const SQLRETURN result =
        convertValue(stmt, described, value, target, &piece, SQL_ROW_NUMBER_UNKNOWN, column);
    if (result == SQL_ERROR) piece.done = true;
    if (result == SQL_SUCCESS) noteFixedPath(*kept, described, value.kind);
    return result;
}

}  // namespace plexor::statement
