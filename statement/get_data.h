#pragma once
// SQLGetData's body. Its common call is inline, so that the export makes it
// in its own frame: most calls of an application that reads with SQLGetData
// are that one.
#include <sql.h>

#include "driver/handles.h"
#include "driver/server_types.h"
#include "statement/convert.h"
#include "statement/result_set.h"

namespace plexor::statement {

// A value into the target the column was read into in the row before, as
// that call found it: whole text, or a fixed-size value by its fast path.
[[gnu::always_inline]] inline bool sendAsKept(const GetDataTarget& kept, const ColumnRecord& column,
                                              const Value& value, const Target& target, Piece& piece) {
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
[[gnu::always_inline]] inline bool sendAsInTheRowBefore(driver::Statement& stmt, SQLUSMALLINT column,
                                                        SQLSMALLINT cType, SQLPOINTER data,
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

// SQLGetData in full: every check, in ODBC's order, then the value, whole,
// piece by piece or converted. cType is an ODBC 3 code.
SQLRETURN getDataInFull(driver::Statement& stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                        SQLLEN bufferLength, SQLLEN* lengthPtr);

// SQLGetData's body: one column of the current row, piece by piece for
// character, wide and binary values; SQL_NO_DATA once a value has gone out whole.
[[gnu::always_inline]] inline SQLRETURN getData(driver::Statement& stmt, SQLUSMALLINT column,
                                                SQLSMALLINT cType, SQLPOINTER data, SQLLEN bufferLength,
                                                SQLLEN* lengthPtr) {
    // The kept C type is an ODBC 3 code: an ODBC 2 code never matches it, and
    // goes through the full call as its ODBC 3 type.
    if (sendAsInTheRowBefore(stmt, column, cType, data, bufferLength, lengthPtr)) return SQL_SUCCESS;
    return getDataInFull(stmt, column, driver::odbc3Type(cType), data, bufferLength, lengthPtr);
}

}  // namespace plexor::statement
