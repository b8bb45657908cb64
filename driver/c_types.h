#pragma once
// The C types an application can bind or read a column into: one row per
// type code, read by SQLBindCol's check, by the rowset layout and by every
// conversion. Also the rule that keeps a record's concise type, verbose type
// and datetime/interval subcode consistent.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "driver/diag.h"

namespace plexor::driver {

// How a value of a C type is written.
enum class CConversion : uint8_t {
    None,       // no conversion writes it: refused as a target
    Default,    // SQL_C_DEFAULT: stands for the column's default C type
    Character,  // UTF-8 text, terminated, in pieces
    Wide,       // wide text (driver/text.h), terminated, in pieces
    Binary,     // bytes, not terminated, in pieces
    Integer,    // an integer of `size` bytes, signed or not
    Real,       // a float (4 bytes) or double (8 bytes)
    Bit,        // one byte, 0 or 1
    Numeric,    // SQL_NUMERIC_STRUCT, with the target's precision and scale
    Date,       // SQL_DATE_STRUCT
    Time,       // SQL_TIME_STRUCT
    Timestamp,  // SQL_TIMESTAMP_STRUCT
};

struct CTypeTraits {
    SQLSMALLINT code;
    CConversion conversion;
    bool accepted;  // SQLBindCol and the ARD take it as a target type
    uint8_t size;   // bytes of one value; 0 for the piecewise kinds
    bool isSigned;  // Integer only
};

// The row of a C type code, or null when the code is none the driver knows.
const CTypeTraits* findCType(SQLSMALLINT code);

// Bytes one value of a fixed-size C type takes; 0 for character, wide and
// binary types (whose buffer length is the element size of a column-wise
// array) and for unknown codes.
SQLLEN fixedCTypeSize(SQLSMALLINT code);

// Character, wide and binary values go out piece by piece (SQLGetData).
bool goesOutInPieces(CConversion conversion);

// Whether code is a target type the driver accepts; a refusal is shown with
// an alert and posted on diag (HY003).
bool checkTargetType(short code, DiagList& diag);

// Sets one of a record's linked type fields (SQL_DESC_TYPE, which also sets
// the concise type, or SQL_DESC_DATETIME_INTERVAL_CODE) and derives the
// others. A null pointer reads as 0 and is not written. False when refused
// (nothing written; the refusal is shown and posted on diag).
bool setRecordType(short field, short value, short* type, short* conciseType, short* datetimeCode,
                  DiagList& diag);

}  // namespace plexor::driver
