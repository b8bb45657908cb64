#pragma once
// Converting one value into the application's buffer, by the target C type.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>

#include "driver/handles.h"
#include "statement/result_set.h"

namespace plexor::statement {

// Where one value goes: the target C type as bound (SQL_C_DEFAULT allowed),
// the buffer and its length in bytes, and the length/indicator (may be null).
// SQL_C_NUMERIC targets take precision and scale from here when precision is
// set (the ARD record's), else from the column.
struct Target {
    SQLSMALLINT cType = SQL_C_DEFAULT;
    SQLPOINTER data = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN* lengthPtr = nullptr;
    int16_t precision = 0;
    int16_t scale = 0;
};

// The longest text of a 64-bit integer: "-9223372036854775808".
constexpr SQLLEN kLongestIntegerText = 20;

// The C type SQL_C_DEFAULT stands for on this column, or cType itself;
// 0 when the column's type has no default conversion.
SQLSMALLINT resolveCType(SQLSMALLINT cType, const ColumnRecord& column);

// Converts value into target. piece is null for a whole delivery (SQLFetch);
// otherwise a character, wide or binary value continues where piece says.
// rowNumber and columnNumber go into the diagnostics it posts.
// Either the value is written or the call fails: SQL_SUCCESS,
// SQL_SUCCESS_WITH_INFO (01004 text cut, 01S07 a fraction or time part
// dropped), or SQL_ERROR (07006 no such conversion, 22002 NULL without an
// indicator, 22003 out of range, 22007 no datetime, 22018 no number).
SQLRETURN convertValue(driver::Statement& stmt, const ColumnRecord& column, const Value& value,
                       const Target& target, Piece* piece, int rowNumber, int columnNumber);

// The decimal text of an integer from first on (at most kLongestIntegerText
// characters, no terminator), as std::to_chars writes it; returns its end.
char* writeInteger(char* first, int64_t value);

// Room that any number's text fits in (integers need kLongestIntegerText).
constexpr SQLLEN kLongestNumberText = 32;

// The text of a number (a value of any kind but Null, String and Binary),
// as valueText gives it, written from first on; last - first is at least
// kLongestNumberText (kLongestIntegerText for integer kinds). Returns its end.
char* writeNumber(const ColumnRecord& column, const Value& value, char* first, char* last);

// The common SQL_C_CHAR delivery, which needs no lookup: the whole of a value
// that is not NULL, as the first piece, into a buffer that holds it and its
// terminator; numbers are written in place when any number's text fits.
// False, with nothing written, when convertValue must run instead (NULL, only
// a length asked for, a later piece, a text that does not fit). Not for
// columns whose values go out as hexadecimal digits (binary columns).
// Inline: it is most of what SQLGetData does for each value.
inline bool copyWholeText(const ColumnRecord& column, const Value& value, const Target& target,
                              Piece* piece) {
    if (value.kind == ValueKind::Null || target.data == nullptr ||
        (piece != nullptr && piece->offset != 0))
        return false;
    auto* out = static_cast<char*>(target.data);
    size_t size = 0;
    if (value.kind == ValueKind::String || value.kind == ValueKind::Binary) {
        size = value.bytes.size();
        if (static_cast<SQLLEN>(size) >= target.bufferLength) return false;
        std::memcpy(out, value.bytes.data(), size);
    } else {
        const SQLLEN room = isIntegerKind(value.kind) ? kLongestIntegerText : kLongestNumberText;
        char scratch[kLongestNumberText];
        char* at = target.bufferLength > room ? out : scratch;
        size = static_cast<size_t>(writeNumber(column, value, at, at + room) - at);
        if (at == scratch) {
            if (static_cast<SQLLEN>(size) >= target.bufferLength) return false;
            std::memcpy(out, scratch, size);
        }
    }
    out[size] = '\0';
    if (target.lengthPtr != nullptr) *target.lengthPtr = static_cast<SQLLEN>(size);
    if (piece != nullptr) {
        piece->offset = static_cast<int64_t>(size);
        piece->done = true;
    }
    return true;
}

// The value's text as the application sees it through SQL_C_CHAR: numbers in
// decimal, doubles in their shortest form that reads back the same, text and
// bytes as the server sent them. scratch holds number texts (32 bytes).
std::string_view valueText(const ColumnRecord& column, const Value& value, char (&scratch)[32]);

}  // namespace plexor::statement
