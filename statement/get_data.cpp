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
const ODBCGetDataTarget* targetOf(ODBCResultSet& rs, SQLUSMALLINT column, SQLSMALLINT cType) {
    if (column > rs.getDataTargets.size()) rs.getDataTargets.assign(rs.columns.size(), {});
    ODBCGetDataTarget& kept = rs.getDataTargets[column - 1u];
    if (kept.cType == cType) return &kept;
    const CTypeTraits* type = findCType(cType);
    if (type == nullptr || !type->accepted) return nullptr;
    kept.cType = cType;
    kept.wholeText = cType == SQL_C_CHAR && valueClass(rs.columns[column - 1u].sqlType) != ValueClass::Binary;
    return &kept;
}

}  // namespace

SQLRETURN getData(ODBCStmt& stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                  SQLLEN bufferLength, SQLLEN* lengthPtr) {
    ODBCResultSet* rs = stmt.ird.resultSet;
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
    const ODBCGetDataTarget* kept = targetOf(*rs, column, cType);
    if (kept == nullptr) {
        postDiag(stmt.diag, SqlState::InvalidBufferType, -1, "Program type out of range: %d", cType);
        return SQL_ERROR;
    }
    ODBCPiece& piece = rs->getDataPiece;
    if (rs->getDataColumn != column) {
        rs->getDataColumn = column;
        piece = ODBCPiece{};
    }
    if (piece.done) return SQL_NO_DATA;
    const ODBCColDesc& described = rs->columns[column - 1u];
    const ODBCValue value = ODBCCellValue(*rs, rs->currentRow, column - 1u);
    const ODBCTarget target{cType, data, bufferLength, lengthPtr};
    if (kept->wholeText && ODBCCopyWholeText(described, value, target, &piece)) return SQL_SUCCESS;
    const SQLRETURN result =
        convertValue(stmt, described, value, target, &piece, SQL_ROW_NUMBER_UNKNOWN, column);
    if (result == SQL_ERROR) piece.done = true;
    return result;
}

}  // namespace plexor::statement
