#pragma once
// A parameter value written as a literal of the server's dialect
// (docs/sql-dialect.md), from the C type the application bound and the SQL
// type it declared. The server takes no parameter values, so these literals
// are what stands in the statement text in place of each marker.
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "statement/sql_lexer.h"

namespace plexor::statement {

// One value as the application handed it over.
struct ParamValue {
    SQLSMALLINT cType = SQL_C_DEFAULT;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    const void* data = nullptr;
    // Octets of data, SQL_NTS, or SQL_NULL_DATA.
    SQLLEN length = SQL_NTS;
    // SQL_C_NUMERIC: the scale the descriptor gives, or -1 for the struct's own.
    int numericScale = -1;
    // SQL_TYPE_TIMESTAMP: the digits of the seconds' fraction the application
    // declared (SQLBindParameter's DecimalDigits). 1 to 8 is a precision a
    // longer fraction does not fit (22008); 0, an application that declared
    // none, and 9 or more send the fraction whole.
    int fractionDigits = 0;
};

// Appends the literal for value to out. False (with out unchanged) when the
// value cannot be written: text with a NUL or invalid UTF-8, infinities and
// NaN, malformed numbers or dates, or a C type the SQL type cannot take.
bool appendParamLiteral(std::string& out, const ParamValue& value, SqlRefusal& refusal);

// The C and SQL types a parameter can be bound with.
bool paramCTypeKnown(SQLSMALLINT cType);
bool paramSqlTypeKnown(SQLSMALLINT sqlType);

// The C type SQL_C_DEFAULT stands for with a parameter of this SQL type.
SQLSMALLINT defaultParamCType(SQLSMALLINT sqlType);

}  // namespace plexor::statement
