#pragma once
// Converting one value into the application's buffer, by the target C type.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>

#include "driver/handles.h"
#include "statement/result_set.h"
#include "statement/value_text.h"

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
        char* end = isIntegerKind(value.kind) ? writeInteger(at, value.integer)
                                              : writeNumber(column, value, at, at + room);
        size = static_cast<size_t>(end - at);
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

// The fast path (see result_set.h) of values of kind in column into cType
// (resolved, not SQL_C_DEFAULT); None when there is none.
FastPath fastPathOf(const ColumnRecord& column, ValueKind kind, SQLSMALLINT cType);

// Stores one non-NULL value of the path's kind the fast way, into a buffer
// (not null); false when the value needs the full conversion (text that does
// not fit, a number outside the target's range, a timestamp in another form).
template <FastPath Path>
bool storeFast(const ColumnRecord& column, const Value& value, char* data, SQLLEN bufferLength,
               SQLLEN* length) {
    if constexpr (Path == FastPath::Integer32) {
        if (value.integer < INT32_MIN || value.integer > INT32_MAX) return false;
        const auto v = static_cast<int32_t>(value.integer);
        std::memcpy(data, &v, sizeof v);
        if (length != nullptr) *length = sizeof v;
    } else if constexpr (Path == FastPath::Integer64) {
        std::memcpy(data, &value.integer, sizeof value.integer);
        if (length != nullptr) *length = sizeof value.integer;
    } else if constexpr (Path == FastPath::Real64) {
        const double v =
            value.kind == ValueKind::Double ? value.real : static_cast<double>(value.integer);
        std::memcpy(data, &v, sizeof v);
        if (length != nullptr) *length = sizeof v;
    } else if constexpr (Path == FastPath::Timestamp) {
        SQL_TIMESTAMP_STRUCT v;
        if (!readWireTimestamp(value.bytes, v)) return false;
        std::memcpy(data, &v, sizeof v);
        if (length != nullptr) *length = sizeof v;
    } else if (Path == FastPath::IntegerText && bufferLength > kLongestIntegerText) {
        // Any integer's digits fit: they are written in place.
        const auto written = static_cast<SQLLEN>(writeInteger(data, value.integer) - data);
        data[written] = '\0';
        if (length != nullptr) *length = written;
    } else {
        char scratch[32];
        const std::string_view text =
            Path == FastPath::Text ? value.bytes : valueText(column, value, scratch);
        if (static_cast<SQLLEN>(text.size()) >= bufferLength) return false;
        std::memcpy(data, text.data(), text.size());
        data[text.size()] = '\0';
        if (length != nullptr) *length = static_cast<SQLLEN>(text.size());
    }
    return true;
}

// storeFast of a path chosen at run time; false for None.
bool storeFastAs(FastPath path, const ColumnRecord& column, const Value& value, char* data,
                 SQLLEN bufferLength, SQLLEN* length);

}  // namespace plexor::statement
