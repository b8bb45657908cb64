#pragma once
// The four descriptors embedded in a statement: their header fields, the
// ARD's list of bound columns (SQLBindCol), and the descriptor side of
// SQLGetDescField. The IRD's records are the column descriptions of the
// attached result set.
#include <sql.h>
#include <sqlext.h>

#include "driver/handles.h"

struct ODBCColDesc;

// Unlinks item from the ARD's list and lowers the ARD's count to the highest
// record number left (0 when the list is empty). The caller deletes the item.
void _SQLDetachARDItem(ODBCDesc& ard, ODBCDescItem* item);

// The bound record with this column number, or null.
ODBCDescItem* _SQLFindARDItem(const ODBCDesc& ard, int recNumber);

// Record setter used by SQLBindCol; a null item is looked up by recNumber.
// 0 when stored, -1 when refused.
int _SQLSetARDItemField(ODBCDesc* ard, ODBCDescItem* item, int recNumber, short field, SQLPOINTER value);

// Header setters behind SQLSetStmtAttr; 0 when stored, -1 when refused.
int _SQLSetARDField(ODBCDesc* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength);
int _SQLSetAPDField(ODBCDesc* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength);
int _SQLSetIPDField(ODBCDesc* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength);
int _SQLSetIRDField(ODBCDesc* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength);

// A header field as a pointer-wide number (pointers included); 0 when the
// descriptor's shape has the field, -1 when not. No alert.
int _SQLReadDescHeader(const ODBCDesc& desc, short field, SQLULEN& value);

// Header getters: write the field at its ODBC width.
SQLRETURN _SQLGetARDField(ODBCDesc* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength,
                          SQLINTEGER* lengthPtr);
SQLRETURN _SQLGetAPDField(ODBCDesc* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength,
                          SQLINTEGER* lengthPtr);
SQLRETURN _SQLGetIRDField(ODBCDesc* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength,
                          SQLINTEGER* lengthPtr);
SQLRETURN _SQLGetIPDField(ODBCDesc* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength,
                          SQLINTEGER* lengthPtr);

// Record getters.
SQLRETURN _SQLGetARDItemField(ODBCDesc* desc, int recNumber, short field, SQLPOINTER value,
                              SQLINTEGER bufferLength, SQLINTEGER* lengthPtr);
SQLRETURN _SQLGetAPDItemField(ODBCDesc* desc, int recNumber, short field, SQLPOINTER value,
                              SQLINTEGER bufferLength, SQLINTEGER* lengthPtr);
SQLRETURN _SQLGetIPDItemField(ODBCDesc* desc, int recNumber, short field, SQLPOINTER value,
                              SQLINTEGER bufferLength, SQLINTEGER* lengthPtr);
// column may be null: it is then looked up by recNumber. ansi selects narrow
// text; wide text is UTF-16 with lengths in bytes.
SQLRETURN _SQLGetIRDItemField(ODBCDesc* desc, const ODBCColDesc* column, int recNumber, short field,
                              SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER* lengthPtr, bool ansi);

// The column description of a 1-based column, or null when the IRD holds no
// result or the number is out of range.
const ODBCColDesc* _SQLGetIRDItem(const ODBCDesc& ird, int column);

// The bodies of the exported descriptor functions.
SQLRETURN _SQLGetDescField(ODBCDesc* desc, SQLSMALLINT recNumber, SQLSMALLINT field, SQLPOINTER value,
                           SQLINTEGER bufferLength, SQLINTEGER* lengthPtr, bool ansi);
SQLRETURN _SQLBindCol(ODBCStmt& stmt, SQLUSMALLINT column, SQLSMALLINT targetType, SQLPOINTER value,
                      SQLLEN bufferLength, SQLLEN* lengthPtr);
