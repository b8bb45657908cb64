#pragma once
// The four descriptors embedded in a statement: their header fields, the
// ARD's list of bound columns (SQLBindCol), and the descriptor side of
// SQLGetDescField. The IRD's records are the column descriptions of the
// attached result set, read in statement/describe.
#include <sql.h>
#include <sqlext.h>

#include "driver/handles.h"

namespace plexor::statement {

struct ColumnRecord;

// Unlinks item from the ARD's list and lowers the ARD's count to the highest
// record number left (0 when the list is empty). The caller deletes the item.
void detachBoundColumn(driver::Descriptor& ard, driver::DescriptorRecord* item);

// The bound record with this column number, or null.
driver::DescriptorRecord* findBoundColumn(const driver::Descriptor& ard, int recNumber);

// Record setter used by SQLBindCol; a null item is looked up by recNumber.
// True when stored, false when refused (with a diagnostic on the ARD).
bool setBoundColumnField(driver::Descriptor* ard, driver::DescriptorRecord* item, int recNumber, short field,
                         SQLPOINTER value);

// Header setters behind SQLSetStmtAttr; true when stored, false when refused
// (with a diagnostic on the descriptor).
bool setARDHeaderField(driver::Descriptor* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength);
bool setAPDHeaderField(driver::Descriptor* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength);
bool setIPDHeaderField(driver::Descriptor* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength);
bool setIRDHeaderField(driver::Descriptor* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength);

// A header field as a pointer-wide number (pointers included); true when the
// descriptor's shape has the field, false when not. No alert.
bool readDescriptorHeader(const driver::Descriptor& desc, short field, SQLULEN& value);

// Header getters: write the field at its ODBC width.
SQLRETURN getARDHeaderField(driver::Descriptor* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength,
                            SQLINTEGER* lengthPtr);
SQLRETURN getAPDHeaderField(driver::Descriptor* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength,
                            SQLINTEGER* lengthPtr);
SQLRETURN getIRDHeaderField(driver::Descriptor* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength,
                            SQLINTEGER* lengthPtr);
SQLRETURN getIPDHeaderField(driver::Descriptor* desc, short field, SQLPOINTER value, SQLINTEGER bufferLength,
                            SQLINTEGER* lengthPtr);

// Record getters.
SQLRETURN getARDRecordField(driver::Descriptor* desc, int recNumber, short field, SQLPOINTER value,
                            SQLINTEGER bufferLength, SQLINTEGER* lengthPtr);
SQLRETURN getAPDRecordField(driver::Descriptor* desc, int recNumber, short field, SQLPOINTER value,
                            SQLINTEGER bufferLength, SQLINTEGER* lengthPtr);
SQLRETURN getIPDRecordField(driver::Descriptor* desc, int recNumber, short field, SQLPOINTER value,
                            SQLINTEGER bufferLength, SQLINTEGER* lengthPtr);

// The bodies of the exported descriptor functions.
SQLRETURN getDescriptorField(driver::Descriptor* desc, SQLSMALLINT recNumber, SQLSMALLINT field,
                             SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER* lengthPtr, bool ansi);
SQLRETURN bindColumn(driver::Statement& stmt, SQLUSMALLINT column, SQLSMALLINT targetType, SQLPOINTER value,
                     SQLLEN bufferLength, SQLLEN* lengthPtr);

// The record with this number, added (and the count raised) when there is none.
driver::DescriptorRecord& findOrAddRecord(driver::Descriptor& desc, int recNumber);
// Sets a record's concise type, and the verbose type and subcode that go with it.
void storeRecordType(driver::DescriptorRecord& item, SQLSMALLINT type);

// The bodies of SQLSetDescField, SQLGetDescRec and SQLSetDescRec. Every
// descriptor but the IRD can be written; diagnostics go to the statement.
SQLRETURN setDescriptorField(driver::Descriptor* desc, SQLSMALLINT recNumber, SQLSMALLINT field,
                             SQLPOINTER value, SQLINTEGER bufferLength);
SQLRETURN getDescriptorRecord(driver::Descriptor* desc, SQLSMALLINT recNumber, SQLPOINTER name,
                              SQLSMALLINT bufferLength, SQLSMALLINT* nameLength, SQLSMALLINT* type,
                              SQLSMALLINT* subType, SQLLEN* length, SQLSMALLINT* precision,
                              SQLSMALLINT* scale, SQLSMALLINT* nullable, bool ansi);
SQLRETURN setDescriptorRecord(driver::Descriptor* desc, SQLSMALLINT recNumber, SQLSMALLINT type,
                              SQLSMALLINT subType, SQLLEN length, SQLSMALLINT precision, SQLSMALLINT scale,
                              SQLPOINTER data, SQLLEN* stringLength, SQLLEN* indicator);

}  // namespace plexor::statement
