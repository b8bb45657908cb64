// Parameter binding, description and data at execution.
#include "api/entry.h"
#include "api/export.h"
#include "statement/execute.h"
#include "statement/params.h"

using namespace plexor::api;
using namespace plexor::driver;
using namespace plexor::statement;

PLEXOR_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT ioType,
                                                 SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize,
                                                 SQLSMALLINT decimalDigits, SQLPOINTER value,
                                                 SQLLEN bufferLength, SQLLEN* lengthPtr) {
    return guardCall<Statement>("SQLBindParameter", stmt, DiagReset::Clear, [&](Statement& record) {
        return bindParameter(record, number, ioType, cType, sqlType, columnSize, decimalDigits, value,
                             bufferLength, lengthPtr);
    });
}

// The ODBC 3 form of ODBC 1's SQLSetParam: an input parameter of one row.
PLEXOR_EXPORT SQLRETURN SQL_API SQLBindParam(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT cType,
                                             SQLSMALLINT sqlType, SQLULEN columnSize,
                                             SQLSMALLINT decimalDigits, SQLPOINTER value, SQLLEN* lengthPtr) {
    return guardCall<Statement>("SQLBindParam", stmt, DiagReset::Clear, [&](Statement& record) {
        return bindParameter(record, number, SQL_PARAM_INPUT, cType, sqlType, columnSize, decimalDigits,
                             value, 0, lengthPtr);
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT stmt, SQLSMALLINT* count) {
    return guardCall<Statement>("SQLNumParams", stmt, DiagReset::Clear,
                               [&](Statement& record) { return numParams(record, count); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT* sqlType,
                                                 SQLULEN* columnSize, SQLSMALLINT* decimalDigits,
                                                 SQLSMALLINT* nullable) {
    return guardCall<Statement>("SQLDescribeParam", stmt, DiagReset::Clear, [&](Statement& record) {
        return describeParam(record, number, sqlType, columnSize, decimalDigits, nullable);
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLParamData(SQLHSTMT stmt, SQLPOINTER* token) {
    return guardCall<Statement>("SQLParamData", stmt, DiagReset::Clear,
                               [&](Statement& record) { return continueExecution(record, token); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length) {
    return guardCall<Statement>("SQLPutData", stmt, DiagReset::Clear,
                               [&](Statement& record) { return putData(record, data, length); });
}
