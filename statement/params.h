#pragma once
// Statement parameters: binding them into the APD and IPD, counting and
// describing the markers, and running a statement once per row of values
// with each value placed into the text as a literal. Data at execution
// (SQLParamData / SQLPutData) collects long values before the run.
#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/handles.h"

namespace plexor::statement {

// Runs one complete statement text on the server; SQL_SUCCESS,
// SQL_SUCCESS_WITH_INFO or SQL_ERROR with its diagnostics posted.
// Runs text; logged is what the log shows of it (see loggedText).
using RunText = std::function<SQLRETURN(const std::string& text, const std::string& logged)>;

SQLRETURN bindParameter(driver::Statement& stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                        SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT decimalDigits, SQLPOINTER value,
                        SQLLEN bufferLength, SQLLEN* lengthPtr);
// The markers of the prepared text.
SQLRETURN numParams(driver::Statement& stmt, SQLSMALLINT* count);
// Where the markers of text are (byte offsets).
std::vector<size_t> markerOffsets(const std::string& text);
// What the IPD says of the parameter; a parameter the application has not
// described is SQL_VARCHAR, since the server describes none.
SQLRETURN describeParam(driver::Statement& stmt, SQLUSMALLINT number, SQLSMALLINT* sqlType,
                        SQLULEN* columnSize, SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable);

// Runs text (the prepared text, UTF-8) once per parameter row through run, or
// runs it as it stands when it has no markers. With data at execution
// pending it answers SQL_NEED_DATA instead and runs from paramData.
SQLRETURN executeText(driver::Statement& stmt, const std::string& text, const RunText& run);
SQLRETURN paramData(driver::Statement& stmt, const std::string& text, SQLPOINTER* token, const RunText& run);
SQLRETURN putData(driver::Statement& stmt, SQLPOINTER data, SQLLEN length);

}  // namespace plexor::statement
