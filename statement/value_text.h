#pragma once
// Reading the text of a value as a number, a date, a time or a timestamp,
// as the conversions into numeric and datetime C types need it. Nothing here
// allocates; every routine reads a view of the text.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string_view>

namespace plexor::statement {

enum class TextRead : uint8_t {
    Exact,      // the value as written
    Truncated,  // a fraction (or a time part) was dropped: 01S07
    Invalid,    // no such literal: 22018 for numbers, 22007 for datetimes
    TooLarge,   // beyond the target: 22003
};

// A numeric literal: optional blanks, sign, digits with an optional point and
// fraction, an optional exponent, optional blanks.
struct DecimalText {
    bool negative = false;
    std::string_view whole;     // digits before the point
    std::string_view fraction;  // digits after it
    int exponent = 0;
};

// false when text is no numeric literal.
bool readDecimal(std::string_view text, DecimalText& out);

// The integer part of text (fraction dropped, exponent applied), within
// [low, high].
TextRead readInteger(std::string_view text, __int128 low, __int128 high, __int128& out);

// text as a double; TooLarge beyond the double range.
TextRead readDouble(std::string_view text, double& out);

// The value of text with `scale` digits after the point, as an unsigned
// 128-bit number and a sign; TooLarge when it needs more than `precision`
// digits (0: no limit) or 128 bits.
TextRead readScaled(std::string_view text, int precision, int scale, unsigned __int128& magnitude,
                    bool& negative);

// "YYYY-MM-DD", "YYYYMMDD" or a timestamp's text (its time then is dropped:
// Truncated unless it is midnight).
TextRead readDate(std::string_view text, SQL_DATE_STRUCT& out);
// "HH:MM:SS[.fraction]" or a timestamp's text (its date is dropped; a
// fraction is Truncated).
TextRead readTime(std::string_view text, SQL_TIME_STRUCT& out);
// "YYYY-MM-DD[ HH:MM:SS[.fraction]]" (a 'T' may stand for the blank), or "YYYYMMDD".
TextRead readTimestamp(std::string_view text, SQL_TIMESTAMP_STRUCT& out);
// The form timestamps travel in, 'YYYY-MM-DD HH:MM:SS' with an optional
// fraction of 1 to 9 digits and nothing around it, read at fixed places;
// false for any other text and for fields out of range (readTimestamp then
// reads and judges them).
bool readWireTimestamp(std::string_view text, SQL_TIMESTAMP_STRUCT& out);

}  // namespace plexor::statement
