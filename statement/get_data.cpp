#include "driver/c_types.h"
#include "driver/log.h"
#include "driver/server_types.h"
#include "statement/convert.h"
#include "statement/descriptors.h"
#include "statement/fetch.h"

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

// A value into the target the column was read into in the row before, as
// that call found it: whole text, or a fixed-size value by its fast path.
bool sendAsKept(const GetDataTarget& kept, const ColumnRecord& column, const Value& value,
                const Target& target, Piece& piece) {
    if (kept.wholeText) return copyWholeText(column, value, target, &piece);
    if (value.kind != kept.kind || target.data == nullptr ||
        !storeFastAs(kept.fixed, column, value, static_cast<char*>(target.data), target.bufferLength,
                     target.lengthPtr))
        return false;
    piece.done = true;  // fixed-size values go out whole, once
    return true;
}

// The common call, tried before the checks of the full one: a fresh value of
// a column read in the row before with the same C type, one that goes out as
// whole text or by a fixed-size fast path, with nothing bound, one row a
// rowset and no diagnostics to clear. True when the value went out; false,
// with nothing changed, when the full call must run.
bool sendAsInTheRowBefore(Statement& stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                          SQLLEN bufferLength, SQLLEN* lengthPtr) {
    ResultSet* rs = stmt.ird.resultSet.get();
    if (rs == nullptr || column == 0 || column > rs->getDataTargets.size() || rs->currentRow < 0 ||
        rs->getDataColumn == column || stmt.ard.items != nullptr || stmt.ard.arraySize > 1 ||
        !stmt.diag.records.empty())
        return false;
    const GetDataTarget& kept = rs->getDataTargets[column - 1u];
    if (kept.cType != cType) return false;
    Piece piece;
    if (!sendAsKept(kept, rs->columns[column - 1u], cellValue(*rs, rs->currentRow, column - 1u),
                    Target{cType, data, bufferLength, lengthPtr}, piece))
        return false;
    // The value went out whole: a second call for it answers SQL_NO_DATA
    // (a call for another column starts its piece afresh).
    rs->getDataColumn = column;
    rs->getDataPiece.offset = piece.offset;
    rs->getDataPiece.done = true;
    return true;
}

// Every check, in ODBC's order, then the value: whole, piece by piece or converted.
[[gnu::noinline]] SQLRETURN getDataInFull(Statement& stmt, SQLUSMALLINT column, SQLSMALLINT cType,
                                          SQLPOINTER data, SQLLEN bufferLength, SQLLEN* lengthPtr) {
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

}  // namespace

SQLRETURN getData(Statement& stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                  SQLLEN bufferLength, SQLLEN* lengthPtr) {
    // The kept C type is an ODBC 3 code: an ODBC 2 code never matches it, and
    // goes through the full call as its ODBC 3 type.
    if (sendAsInTheRowBefore(stmt, column, cType, data, bufferLength, lengthPtr)) return SQL_SUCCESS;
    return getDataInFull(stmt, column, odbc3Type(cType), data, bufferLength, lengthPtr);
}

}  // namespace plexor::statement
