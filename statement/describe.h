#pragma once
// Describing result columns: SQLDescribeCol, SQLColAttribute and the IRD
// record fields of SQLGetDescField all answer from the same table.
#include <sql.h>
#include <sqlext.h>

#include "driver/handles.h"
#include "statement/result_set.h"

namespace plexor::statement {

// One field of a column description, with the width ODBC gives it.
struct ColumnField {
    enum Kind { SmallInt, Integer, Len, ULen, Text } kind = SmallInt;
    SQLLEN number = 0;
    const char* text = nullptr;  // Text: points into the column description or a constant
};

// True when field is one the driver describes (out then holds it), false
// otherwise (nothing shown). Sizes are the same for narrow and wide callers;
// ansi only goes into the log.
bool describeColumnField(const ColumnRecord& column, short field, bool ansi, ColumnField& out);

// The bodies of SQLDescribeCol(W) and SQLColAttribute(W).
SQLRETURN describeColumn(driver::Statement& stmt, SQLUSMALLINT column, SQLPOINTER name,
                         SQLSMALLINT nameBufferLength, SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                         SQLULEN* columnSize, SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable, bool ansi);
SQLRETURN columnAttribute(driver::Statement& stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                          SQLPOINTER characterAttribute, SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                          SQLLEN* numericAttribute, bool ansi);

// The IRD's records: the column descriptions of the attached result.
// column may be null: it is then looked up by recNumber. ansi selects narrow
// text; wide text has lengths in bytes.
SQLRETURN getIRDRecordField(driver::Descriptor* desc, const ColumnRecord* column, int recNumber, short field,
                            SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER* lengthPtr, bool ansi);

// The column description of a 1-based column, or null when the IRD holds no
// result or the number is out of range.
const ColumnRecord* resultColumn(const driver::Descriptor& ird, int column);

}  // namespace plexor::statement
