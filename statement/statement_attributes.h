#pragma once
// Statement attributes and cursor names. wide tells the wide entry point from
// the narrow one where their answers differ.
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "driver/handles.h"

namespace plexor::statement {

SQLRETURN setStmtAttr(driver::Statement& stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength,
                      bool wide);
SQLRETURN getStmtAttr(driver::Statement& stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                      SQLINTEGER* stringLength);

// The name SQLSetCursorName gave the statement's cursor, else "default".
// bufferLength and *nameLength count bytes (narrow) or characters (wide).
SQLRETURN getCursorName(driver::Statement& stmt, SQLPOINTER name, SQLSMALLINT bufferLength,
                        SQLSMALLINT* nameLength, bool wide);
// Keeps name (UTF-8) for the statement's cursor; an empty name fails with 34000.
SQLRETURN setCursorName(driver::Statement& stmt, std::string name);

}  // namespace plexor::statement
