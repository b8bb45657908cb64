#include "statement/convert.h"

#include <strings.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "driver/c_types.h"
#include "driver/log.h"
#include "driver/server_types.h"
#include "driver/text.h"
#include "statement/value_text.h"

namespace plexor::statement {
using namespace driver;

namespace {

// The row and column a conversion reports its diagnostics at.
struct Delivery {
    Statement& stmt;
    int row;
    int column;

    SQLRETURN fail(SqlState state, const char* message) const {
        postDiag(stmt.diag, state, -1, "%s", message).at(row, column);
        return SQL_ERROR;
    }
    SQLRETURN warn(SqlState state, const char* message) const {
        postDiag(stmt.diag, state, -1, "%s", message).at(row, column);
        return SQL_SUCCESS_WITH_INFO;
    }
    SQLRETURN restricted() const {
        return fail(SqlState::RestrictedDataType, "Restricted data type attribute violation");
    }
    SQLRETURN outOfRange() const { return fail(SqlState::NumericOutOfRange, "Numeric value out of range"); }
    SQLRETURN truncated() const { return warn(SqlState::StringTruncated, "String data, right truncated"); }
    SQLRETURN fractionTruncated() const { return warn(SqlState::FractionTruncated, "Fractional truncation"); }

    // What reading a number says, for a number target: SQL_SUCCESS, a 01S07
    // warning, or 22018 / 22003.
    SQLRETURN numberRead(TextRead read) const {
        switch (read) {
            case TextRead::Exact: return SQL_SUCCESS;
            case TextRead::Truncated: return fractionTruncated();
            case TextRead::Invalid:
                return fail(SqlState::InvalidCharacterValue,
                            "Invalid character value for cast specification");
            case TextRead::TooLarge: break;
        }
        return outOfRange();
    }
    // The same for a date, time or timestamp target (22007 for text that is none).
    SQLRETURN datetimeRead(TextRead read) const {
        if (read == TextRead::Invalid)
            return fail(SqlState::InvalidDatetimeFormat, "Invalid datetime format");
        return numberRead(read);
    }
};

// Which conversions ODBC allows from a column's values.
bool allowed(ValueClass source, CConversion conversion) {
    switch (conversion) {
        case CConversion::Character:
        case CConversion::Wide:
        case CConversion::Binary: return true;
        case CConversion::Integer:
        case CConversion::Real:
        case CConversion::Bit:
        case CConversion::Numeric: return source == ValueClass::Text || source == ValueClass::Number;
        case CConversion::Date:
        case CConversion::Timestamp:
            return source == ValueClass::Text || source == ValueClass::Date ||
                   source == ValueClass::Timestamp;
        case CConversion::Time: return source == ValueClass::Text || source == ValueClass::Timestamp;
        case CConversion::None:
        case CConversion::Default: break;
    }
    return false;
}

// A column bound with a length/indicator buffer only gets the length.
template <typename T>
void storeFixed(const Target& target, const T& v) {
    if (target.data != nullptr) std::memcpy(target.data, &v, sizeof v);
    if (target.lengthPtr != nullptr) *target.lengthPtr = sizeof v;
}

// Stores v once read says it may be stored: exactly or with a fraction dropped.
template <typename T>
SQLRETURN storeRead(const Target& target, const T& v, SQLRETURN read) {
    if (read != SQL_ERROR) storeFixed(target, v);
    return read;
}

// ---- numbers ----

// The value as an integer within [low, high].
TextRead integerValue(const Value& value, __int128 low, __int128 high, __int128& out) {
    switch (value.kind) {
        case ValueKind::Double: {
            const double whole = std::trunc(value.real);
            // Beyond high is at or above high + 1, which as a double is exact or rounds up.
            if (!(whole >= static_cast<double>(low) && whole < static_cast<double>(high) + 1.0))
                return TextRead::TooLarge;
            out = static_cast<__int128>(whole);
            return whole == value.real ? TextRead::Exact : TextRead::Truncated;
        }
        case ValueKind::String:
        case ValueKind::Binary: return readInteger(value.bytes, low, high, out);
        default:
            if (value.integer < low || value.integer > high) return TextRead::TooLarge;
            out = value.integer;
            return TextRead::Exact;
    }
}

TextRead realValue(const Value& value, double& out) {
    switch (value.kind) {
        case ValueKind::Double: out = value.real; return TextRead::Exact;
        case ValueKind::String:
        case ValueKind::Binary: return readDouble(value.bytes, out);
        default: out = static_cast<double>(value.integer); return TextRead::Exact;
    }
}

// A value outside the target's range is refused rather than stored wrapped
// (5000000000 into a 32-bit target would otherwise read as 705032704).
template <typename T>
SQLRETURN storeInteger(const Delivery& d, const Target& target, const Value& value) {
    __int128 v = 0;
    const TextRead read =
        integerValue(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v);
    return storeRead(target, static_cast<T>(v), d.numberRead(read));
}

// An integer target of the size and signedness the C type has.
SQLRETURN storeSizedInteger(const Delivery& d, const Target& target, const Value& value,
                            const CTypeTraits& type) {
    switch (type.size) {
        case 1:
            return type.isSigned ? storeInteger<int8_t>(d, target, value)
                                 : storeInteger<uint8_t>(d, target, value);
        case 2:
            return type.isSigned ? storeInteger<int16_t>(d, target, value)
                                 : storeInteger<uint16_t>(d, target, value);
        case 4:
            return type.isSigned ? storeInteger<int32_t>(d, target, value)
                                 : storeInteger<uint32_t>(d, target, value);
        default:
            return type.isSigned ? storeInteger<int64_t>(d, target, value)
                                 : storeInteger<uint64_t>(d, target, value);
    }
}

SQLRETURN storeReal(const Delivery& d, const Target& target, const Value& value, uint8_t size) {
    double v = 0.0;
    TextRead read = realValue(value, v);
    if (size == 8) return storeRead(target, v, d.numberRead(read));
    if (read != TextRead::Invalid && std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
        read = TextRead::TooLarge;
    return storeRead(target, static_cast<float>(v), d.numberRead(read));
}

bool isWord(std::string_view text, std::string_view word) {
    return text.size() == word.size() && strncasecmp(text.data(), word.data(), word.size()) == 0;
}

// 0 and 1 are bits (and the words true and false); a number from 0 to 2 loses its fraction; others are out of
// range.
SQLRETURN storeBit(const Delivery& d, const Target& target, const Value& value) {
    double v = 0.0;
    TextRead read = TextRead::Exact;
    if (value.kind == ValueKind::String && isWord(value.bytes, "true")) {
        v = 1.0;
    } else if (value.kind != ValueKind::String || !isWord(value.bytes, "false")) {
        read = realValue(value, v);
    }
    if (read == TextRead::Exact && !(v >= 0.0 && v < 2.0)) read = TextRead::TooLarge;
    if (read == TextRead::Exact && v != 0.0 && v != 1.0) read = TextRead::Truncated;
    return storeRead(target, static_cast<unsigned char>(v >= 1.0 ? 1 : 0), d.numberRead(read));
}

// SQL_C_NUMERIC with the target's precision and scale, or the column's.
SQLRETURN storeNumeric(const Delivery& d, const ColumnRecord& column, const Target& target,
                       std::string_view text) {
    constexpr int kMaxPrecision = 38;
    const bool exact = column.sqlType == SQL_DECIMAL || column.sqlType == SQL_NUMERIC;
    // A column's decimal digits: the precision of exact numbers, the digits a float's bits hold.
    const bool numeric = valueClass(column.sqlType) == ValueClass::Number;
    const int digits = decimalPrecision(column.sqlType, column.precision);
    int precision = target.precision > 0 ? target.precision : numeric ? digits : kMaxPrecision;
    const int scale = target.precision > 0 ? target.scale : exact ? column.scale : 0;
    precision = std::clamp(precision, 1, kMaxPrecision);
    unsigned __int128 magnitude = 0;
    bool negative = false;
    const SQLRETURN read = d.numberRead(readScaled(text, precision, scale, magnitude, negative));
    SQL_NUMERIC_STRUCT n{};
    n.precision = static_cast<SQLCHAR>(precision);
    n.scale = static_cast<SQLSCHAR>(scale);
    n.sign = negative ? 0 : 1;
    for (size_t i = 0; i < sizeof n.val; ++i, magnitude >>= 8)
        n.val[i] = static_cast<SQLCHAR>(magnitude & 0xFF);
    return storeRead(target, n, read);
}

// ---- dates, times and timestamps ----

SQLRETURN storeDatetime(const Delivery& d, const Target& target, CConversion conversion,
                        std::string_view text) {
    switch (conversion) {
        case CConversion::Date: {
            SQL_DATE_STRUCT date{};
            return storeRead(target, date, d.datetimeRead(readDate(text, date)));
        }
        case CConversion::Time: {
            SQL_TIME_STRUCT time{};
            return storeRead(target, time, d.datetimeRead(readTime(text, time)));
        }
        default: {
            SQL_TIMESTAMP_STRUCT ts{};
            return storeRead(target, ts, d.datetimeRead(readTimestamp(text, ts)));
        }
    }
}

// ---- character, wide and binary targets, piece by piece ----

// Bytes (terminated as narrow text, or not) from the piece's offset on.
SQLRETURN copyBytes(const Delivery& d, std::string_view bytes, const Target& target, Piece* piece,
                    bool terminate) {
    const size_t from = piece != nullptr ? static_cast<size_t>(piece->offset) : 0;
    const size_t remaining = bytes.size() - std::min(from, bytes.size());
    if (target.lengthPtr != nullptr) *target.lengthPtr = static_cast<SQLLEN>(remaining);
    if (target.data == nullptr) return SQL_SUCCESS;  // only the length was asked for
    const SQLLEN room = target.bufferLength - (terminate ? 1 : 0);
    if (room < 0) return d.truncated();
    const size_t n = std::min(remaining, static_cast<size_t>(room));
    auto* out = static_cast<char*>(target.data);
    std::memcpy(out, bytes.data() + from, n);
    if (terminate) out[n] = '\0';
    if (piece != nullptr) {
        piece->offset = static_cast<int64_t>(from + n);
        piece->done = n == remaining;
    }
    return n == remaining ? SQL_SUCCESS : d.truncated();
}

// UTF-8 text into wide text. Each piece converts only its own part, so a value
// read in pieces takes time linear in its length; the whole value's units are
// counted once, for the lengths every piece reports.
SQLRETURN copyWide(const Delivery& d, std::string_view text, const Target& target, Piece* piece) {
    Piece whole;
    Piece& at = piece != nullptr ? *piece : whole;
    if (at.total < 0) at.total = static_cast<int64_t>(utf8ToWide(text.data(), text.size(), nullptr, 0));
    const auto remaining = static_cast<size_t>(at.total - std::min(at.offset, at.total));
    if (target.lengthPtr != nullptr) *target.lengthPtr = static_cast<SQLLEN>(remaining * kWideUnitBytes);
    auto* out = static_cast<SQLWCHAR*>(target.data);
    if (out == nullptr) return SQL_SUCCESS;  // only the length was asked for
    const SQLLEN room = target.bufferLength / static_cast<SQLLEN>(kWideUnitBytes) - 1;
    if (room < 0) return d.truncated();
    const size_t written = utf8ToWideContinue(text.data(), text.size(), at.wide, out,
                                               std::min(remaining, static_cast<size_t>(room)));
    out[written] = 0;
    at.offset += static_cast<int64_t>(written);
    at.done = written == remaining;
    return at.done ? SQL_SUCCESS : d.truncated();
}

// Bytes as hexadecimal text, two digits a byte, narrow or wide.
template <typename Char>
SQLRETURN copyHex(const Delivery& d, std::string_view bytes, const Target& target, Piece* piece) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    const size_t from = piece != nullptr ? static_cast<size_t>(piece->offset) : 0;
    const size_t digits = 2 * bytes.size();
    const size_t remaining = digits - std::min(from, digits);
    if (target.lengthPtr != nullptr) *target.lengthPtr = static_cast<SQLLEN>(remaining * sizeof(Char));
    auto* out = static_cast<Char*>(target.data);
    if (out == nullptr) return SQL_SUCCESS;  // only the length was asked for
    const SQLLEN room = target.bufferLength / static_cast<SQLLEN>(sizeof(Char)) - 1;
    if (room < 0) return d.truncated();
    const size_t n = std::min(remaining, static_cast<size_t>(room));
    for (size_t i = 0; i < n; ++i) {
        const size_t digit = from + i;
        const auto byte = static_cast<unsigned char>(bytes[digit / 2]);
        out[i] = static_cast<Char>(kDigits[digit % 2 == 0 ? byte >> 4 : byte & 0x0F]);
    }
    out[n] = 0;
    if (piece != nullptr) {
        piece->offset = static_cast<int64_t>(from + n);
        piece->done = n == remaining;
    }
    return n == remaining ? SQL_SUCCESS : d.truncated();
}

// A number's text cut short would read as another number: its digits before
// the point (all of it in scientific notation) must fit, else 22003.
// The text is only searched when the whole of it does not fit.
bool wholeDigitsFit(std::string_view text, const Target& target, size_t unitSize) {
    if (target.data == nullptr) return true;
    const SQLLEN room = target.bufferLength / static_cast<SQLLEN>(unitSize) - 1;
    if (room < 0) return false;
    if (text.size() <= static_cast<size_t>(room)) return true;
    const bool scientific = text.find_first_of("eE") != std::string_view::npos;
    const size_t essential = scientific ? text.size() : std::min(text.find('.'), text.size());
    return essential <= static_cast<size_t>(room);
}

SQLRETURN copyText(const Delivery& d, ValueClass source, std::string_view text, const Target& target,
                   Piece* piece, bool wide) {
    if (source == ValueClass::Binary)
        return wide ? copyHex<SQLWCHAR>(d, text, target, piece) : copyHex<char>(d, text, target, piece);
    const bool first = piece == nullptr || piece->offset == 0;
    if (source == ValueClass::Number && first && !wholeDigitsFit(text, target, wide ? kWideUnitBytes : 1))
        return d.outOfRange();
    return wide ? copyWide(d, text, target, piece) : copyBytes(d, text, target, piece, true);
}

// NULL goes out as SQL_NULL_DATA, which needs an indicator to go into.
SQLRETURN storeNull(const Delivery& d, const Target& target, Piece* piece) {
    if (piece != nullptr) piece->done = true;
    if (target.lengthPtr == nullptr)
        return d.fail(SqlState::IndicatorRequired, "Indicator variable required but not supplied");
    *target.lengthPtr = SQL_NULL_DATA;
    return SQL_SUCCESS;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// How many decimal digits v has (0 has one): its bit width tells within one,
// a power of ten settles it.
int decimalDigits(uint64_t v) {
    // kPowers.of[k] is 10^k, but of[0] is 0, so that 0 counts as a digit.
    static constexpr struct Powers {
        uint64_t of[20] = {};
        constexpr Powers() {
            uint64_t power = 1;
            for (int k = 1; k < 20; ++k) of[k] = power *= 10;
        }
    } kPowers;
    const int guess = ((64 - __builtin_clzll(v | 1)) * 1233) >> 12;
    return guess + (v >= kPowers.of[guess] ? 1 : 0);
}

void putPair(char* at, uint32_t pair) { std::memcpy(at, kDigitPairs + 2 * pair, 2); }

// The digits of v, two at a time from the end; eight at a time in 32-bit
// arithmetic while more are left, so that 64-bit divisions are few.
char* unsignedText(char* first, uint64_t v) {
    char* const end = first + decimalDigits(v);
    char* at = end;
    while (v >= 100000000) {
        const auto low = static_cast<uint32_t>(v % 100000000);
        v /= 100000000;
        putPair(at - 2, low % 100);
        putPair(at - 4, low / 100 % 100);
        putPair(at - 6, low / 10000 % 100);
        putPair(at - 8, low / 1000000);
        at -= 8;
    }
    auto rest = static_cast<uint32_t>(v);
    for (; rest >= 100; rest /= 100, at -= 2) putPair(at - 2, rest % 100);
    if (rest >= 10) putPair(at - 2, rest);
    else at[-1] = static_cast<char>('0' + rest);
    return end;
}

// Below this, value * 10^4 lies within 0.25 of the integer n = m * 10^(4-d)
// for any text m / 10^d (d <= 4) that reads back as value, so one rounding of
// value * 10^4 finds the digits of the text with the fewest decimals: n's,
// without the fraction's trailing zeros.
constexpr double kTenThousandthsBelow = 1e11;

// fewDecimalsText below kTenThousandthsBelow, without a division or a libm
// call: the same text, null when no text of up to 4 decimals reads back as value.
char* tenThousandthsText(char* first, double value) {
    const double scaled = value * 10000;
    // Rounded half away from zero: a tie never reads back as value anyway.
    const auto n = static_cast<int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    if (static_cast<double>(n) / 10000 != value) return nullptr;
    const uint64_t digits = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    char* at = first;
    if (std::signbit(value)) *at++ = '-';
    at = unsignedText(at, digits / 10000);
    const auto fraction = static_cast<uint32_t>(digits % 10000);
    if (fraction == 0) return at;
    *at = '.';
    putPair(at + 1, fraction / 100);
    putPair(at + 3, fraction % 100);
    char* end = at + 5;
    while (end[-1] == '0') --end;
    return end;
}

// The shortest text that reads back as the same number, as PostgreSQL prints
// it: fixed notation when the decimal exponent is from -4 to 14, scientific
// otherwise (100000 is "100000", not "1e+05"; 1e15 stays "1e+15").
// The fast path for doubles with few decimals (prices, quarters, counts):
// below 1e14, the text of n / 10^d with n = round(value * 10^d), for the
// fewest decimals d up to 4 whose text reads back as value; null when none
// does. n and 10^d are exact doubles, so n / 10^d, correctly rounded, is what
// reading the text back gives. Most values take tenThousandthsText's way.
char* fewDecimalsText(char* first, char* last, double value) {
    if (last - first < 24) return nullptr;
    if (std::fabs(value) < kTenThousandthsBelow) return tenThousandthsText(first, value);
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    static constexpr int64_t kPower[] = {1, 10, 100, 1000, 10000};
    if (!(std::fabs(value) < 1e14)) return nullptr;
    for (int decimals = 0; decimals <= 4; ++decimals) {
        const double scaled = std::nearbyint(value * kScale[decimals]);
        if (scaled / kScale[decimals] != value) continue;
        const auto digits = static_cast<int64_t>(std::fabs(scaled));
        char* at = first;
        if (std::signbit(value)) *at++ = '-';
        at = unsignedText(at, static_cast<uint64_t>(digits / kPower[decimals]));
        if (decimals == 0) return at;
        *at++ = '.';
        int64_t fraction = digits % kPower[decimals];
        for (int i = decimals - 1; i >= 0; --i, fraction /= 10)
            at[i] = static_cast<char>('0' + fraction % 10);
        return at + decimals;
    }
    return nullptr;
}

template <typename Real>
std::to_chars_result realText(char* first, char* last, Real value) {
    if constexpr (std::is_same_v<Real, double>) {
        if (char* end = fewDecimalsText(first, last, value)) return {end, std::errc()};
    }
    const std::to_chars_result scientific = std::to_chars(first, last, value, std::chars_format::scientific);
    const char* e = std::find(first, scientific.ptr, 'e');
    if (e == scientific.ptr) return scientific;  // inf, nan
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), scientific.ptr, exponent);
    if (exponent < -4 || exponent > 14) return scientific;
    return std::to_chars(first, last, value, std::chars_format::fixed);
}

}  // namespace

char* writeInteger(char* first, int64_t value) {
    if (value >= 0) return unsignedText(first, static_cast<uint64_t>(value));
    *first = '-';
    return unsignedText(first + 1, 0 - static_cast<uint64_t>(value));
}

char* writeNumber(const ColumnRecord& column, const Value& value, char* first, char* last) {
    if (value.kind != ValueKind::Double) return writeInteger(first, value.integer);
    // A FLOAT column (SQL_REAL) holds a float the server widened: its
    // shortest float text is the number the column holds.
    return column.sqlType == SQL_REAL ? realText(first, last, static_cast<float>(value.real)).ptr
                                      : realText(first, last, value.real).ptr;
}

std::string_view valueText(const ColumnRecord& column, const Value& value, char (&scratch)[32]) {
    static_assert(sizeof scratch == kLongestNumberText);
    switch (value.kind) {
        case ValueKind::Null: return std::string_view();
        case ValueKind::String:
        case ValueKind::Binary: return value.bytes;
        default:
            return std::string_view(
                scratch, static_cast<size_t>(
                             writeNumber(column, value, scratch, scratch + sizeof scratch) - scratch));
    }
}

namespace {

// A bit goes into a binary target as its one byte, 0 or 1, as ODBC says;
// every other value as its text.
std::string_view binaryImage(const ColumnRecord& column, const Value& value, char (&scratch)[32]) {
    if (column.sqlType != SQL_BIT) return valueText(column, value, scratch);
    scratch[0] = value.integer != 0 ? 1 : 0;
    return std::string_view(scratch, 1);
}

}  // namespace

SQLSMALLINT resolveCType(SQLSMALLINT cType, const ColumnRecord& column) {
    return cType == SQL_C_DEFAULT ? driver::defaultCType(column.sqlType, column.isSigned != 0) : cType;
}

SQLRETURN convertValue(Statement& stmt, const ColumnRecord& column, const Value& value,
                       const Target& target, Piece* piece, int rowNumber, int columnNumber) {
    const Delivery d{stmt, rowNumber, columnNumber};
    if (value.kind == ValueKind::Null) return storeNull(d, target, piece);
    const ValueClass source = valueClass(column.sqlType);
    // Every value converts to SQL_C_CHAR; bytes go out as hexadecimal digits.
    if (target.cType == SQL_C_CHAR && source != ValueClass::Binary &&
        copyWholeText(column, value, target, piece))
        return SQL_SUCCESS;
    const CTypeTraits* type = findCType(resolveCType(target.cType, column));
    if (type == nullptr || !type->accepted || !allowed(source, type->conversion)) return d.restricted();
    if (piece != nullptr && !goesOutInPieces(type->conversion))
        piece->done = true;  // fixed-size values go out whole, once
    char scratch[32];
    const std::string_view text = value.kind == ValueKind::String || value.kind == ValueKind::Binary
                                      ? value.bytes
                                      : std::string_view();
    switch (type->conversion) {
        case CConversion::Character:
            return copyText(d, source, valueText(column, value, scratch), target, piece, false);
        case CConversion::Wide:
            return copyText(d, source, valueText(column, value, scratch), target, piece, true);
        case CConversion::Binary:
            return copyBytes(d, binaryImage(column, value, scratch), target, piece, false);
        case CConversion::Integer: return storeSizedInteger(d, target, value, *type);
        case CConversion::Real: return storeReal(d, target, value, type->size);
        case CConversion::Bit: return storeBit(d, target, value);
        case CConversion::Numeric:
            return storeNumeric(d, column, target, valueText(column, value, scratch));
        case CConversion::Date:
        case CConversion::Time:
        case CConversion::Timestamp: return storeDatetime(d, target, type->conversion, text);
        case CConversion::None:
        case CConversion::Default: break;
    }
    return d.restricted();
}

FastPath fastPathOf(const ColumnRecord& column, ValueKind kind, SQLSMALLINT cType) {
    const CTypeTraits* type = findCType(cType);
    if (type == nullptr) return FastPath::None;
    const bool integer = isIntegerKind(kind);
    switch (type->conversion) {
        case CConversion::Integer:
            if (!integer || !type->isSigned) return FastPath::None;
            return type->size == 4   ? FastPath::Integer32
                   : type->size == 8 ? FastPath::Integer64
                                     : FastPath::None;
        case CConversion::Real:
            return type->size == 8 && (integer || kind == ValueKind::Double) ? FastPath::Real64
                                                                             : FastPath::None;
        case CConversion::Character:
            if (kind == ValueKind::String) return FastPath::Text;
            if (integer) return FastPath::IntegerText;
            return kind == ValueKind::Double ? FastPath::NumberText : FastPath::None;
        case CConversion::Timestamp:
            return kind == ValueKind::String && allowed(valueClass(column.sqlType), type->conversion)
                       ? FastPath::Timestamp
                       : FastPath::None;
        default: return FastPath::None;
    }
}

bool storeFastAs(FastPath path, const ColumnRecord& column, const Value& value, char* data,
                 SQLLEN bufferLength, SQLLEN* length) {
    switch (path) {
        case FastPath::Integer32:
            return storeFast<FastPath::Integer32>(column, value, data, bufferLength, length);
        case FastPath::Integer64:
            return storeFast<FastPath::Integer64>(column, value, data, bufferLength, length);
        case FastPath::Real64: return storeFast<FastPath::Real64>(column, value, data, bufferLength, length);
        case FastPath::Text: return storeFast<FastPath::Text>(column, value, data, bufferLength, length);
        case FastPath::IntegerText:
            return storeFast<FastPath::IntegerText>(column, value, data, bufferLength, length);
        case FastPath::NumberText:
            return storeFast<FastPath::NumberText>(column, value, data, bufferLength, length);
        case FastPath::Timestamp:
            return storeFast<FastPath::Timestamp>(column, value, data, bufferLength, length);
        case FastPath::None: break;
    }
    return false;
}

}  // namespace plexor::statement
