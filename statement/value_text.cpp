#include "statement/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace plexor::statement {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The digits at [from, from + count) of text as a number; -1 unless all are digits.
int digitsAt(std::string_view text, size_t from, size_t count) {
    if (from + count > text.size()) return -1;
    int v = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (!isDigit(text[i])) return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isDate(int year, int month, int day) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    return day <= kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

bool isTime(int hour, int minute, int second) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second <= 61;
}

// "YYYY-MM-DD" or "YYYYMMDD" at the start of text; the characters it took, 0 when none.
size_t readDatePart(std::string_view text, SQL_DATE_STRUCT& out) {
    int year = digitsAt(text, 0, 4), month = -1, day = -1;
    size_t used = 0;
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        month = digitsAt(text, 5, 2);
        day = digitsAt(text, 8, 2);
        used = 10;
    } else if (text.size() == 8) {
        month = digitsAt(text, 4, 2);
        day = digitsAt(text, 6, 2);
        used = 8;
    }
    if (!isDate(year, month, day)) return 0;
    out = {static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month), static_cast<SQLUSMALLINT>(day)};
    return used;
}

// "HH:MM:SS[.fraction]", the whole of text; the fraction in nanoseconds.
TextRead readTimePart(std::string_view text, SQL_TIME_STRUCT& out, SQLUINTEGER& fraction) {
    const int hour = digitsAt(text, 0, 2), minute = digitsAt(text, 3, 2), second = digitsAt(text, 6, 2);
    if (text.size() < 8 || text[2] != ':' || text[5] != ':' || !isTime(hour, minute, second))
        return TextRead::Invalid;
    out = {static_cast<SQLUSMALLINT>(hour), static_cast<SQLUSMALLINT>(minute),
           static_cast<SQLUSMALLINT>(second)};
    fraction = 0;
    if (text.size() == 8) return TextRead::Exact;
    const std::string_view digits = text.substr(9);
    if (text[8] != '.' || digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return TextRead::Invalid;
    bool dropped = false;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i < 9) {
            fraction = fraction * 10 + static_cast<SQLUINTEGER>(digits[i] - '0');
        } else if (digits[i] != '0') {
            dropped = true;  // below a nanosecond
        }
    }
    for (size_t i = digits.size(); i < 9; ++i) fraction *= 10;
    return dropped ? TextRead::Truncated : TextRead::Exact;
}

// The two digits at at, or -1 unless both are digits.
int twoDigits(const char* at) {
    const auto tens = static_cast<unsigned>(at[0] - '0'), ones = static_cast<unsigned>(at[1] - '0');
    return tens < 10 && ones < 10 ? static_cast<int>(tens * 10 + ones) : -1;
}

}  // namespace

// Nearly every timestamp a result holds is read here, without the general
// reader's steps.
bool readWireTimestamp(std::string_view text, SQL_TIMESTAMP_STRUCT& out) {
    constexpr size_t kWhole = 19;  // "YYYY-MM-DD HH:MM:SS"
    if (text.size() < kWhole || text.size() > kWhole + 10 || text.size() == kWhole + 1) return false;
    const char* at = text.data();
    if (at[4] != '-' || at[7] != '-' || at[10] != ' ' || at[13] != ':' || at[16] != ':') return false;
    const int century = twoDigits(at), yearOf = twoDigits(at + 2), month = twoDigits(at + 5),
              day = twoDigits(at + 8), hour = twoDigits(at + 11), minute = twoDigits(at + 14),
              second = twoDigits(at + 17);
    if ((century | yearOf | month | day | hour | minute | second) < 0) return false;
    const int year = century * 100 + yearOf;
    if (!isDate(year, month, day) || !isTime(hour, minute, second)) return false;
    SQLUINTEGER fraction = 0;
    if (text.size() > kWhole) {
        if (at[kWhole] != '.') return false;
        size_t i = kWhole + 1;
        for (; i < text.size(); ++i) {
            const auto digit = static_cast<unsigned>(at[i] - '0');
            if (digit >= 10) return false;
            fraction = fraction * 10 + digit;
        }
        for (; i < kWhole + 10; ++i) fraction *= 10;
    }
    out = {static_cast<SQLSMALLINT>(year),   static_cast<SQLUSMALLINT>(month),
           static_cast<SQLUSMALLINT>(day),    static_cast<SQLUSMALLINT>(hour),
           static_cast<SQLUSMALLINT>(minute), static_cast<SQLUSMALLINT>(second),
           fraction};
    return true;
}

bool readDecimal(std::string_view text, DecimalText& out) {
    text = trimmed(text);
    out = DecimalText{};
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
    size_t start = i;
    while (i < n && isDigit(text[i])) ++i;
    out.whole = text.substr(start, i - start);
    if (i < n && text[i] == '.') {
        start = ++i;
        while (i < n && isDigit(text[i])) ++i;
        out.fraction = text.substr(start, i - start);
    }
    if (out.whole.empty() && out.fraction.empty()) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        bool negative = false;
        if (++i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        start = i;
        int exponent = 0;
        for (; i < n && isDigit(text[i]); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 100000);
        if (i == start) return false;
        out.exponent = negative ? -exponent : exponent;
    }
    return i == n;
}

TextRead readScaled(std::string_view text, int precision, int scale, unsigned __int128& magnitude,
                    bool& negative) {
    DecimalText d;
    if (!readDecimal(text, d)) return TextRead::Invalid;
    const auto total = static_cast<long>(d.whole.size() + d.fraction.size());
    // Digits move this many places to the left to get `scale` of them after the point.
    const long shift = static_cast<long>(d.exponent) + scale - static_cast<long>(d.fraction.size());
    const long kept = std::max(0L, total + std::min(shift, 0L));
    constexpr unsigned __int128 kMax = ~static_cast<unsigned __int128>(0);
    unsigned __int128 v = 0;
    int digits = 0;
    bool truncated = false;
    for (long k = 0; k < total; ++k) {
        const auto at = static_cast<size_t>(k);
        const int digit = (at < d.whole.size() ? d.whole[at] : d.fraction[at - d.whole.size()]) - '0';
        if (k >= kept) {
            truncated = truncated || digit != 0;
        } else if (v != 0 || digit != 0) {
            if (v > (kMax - static_cast<unsigned>(digit)) / 10) return TextRead::TooLarge;
            v = v * 10 + static_cast<unsigned>(digit);
            ++digits;
        }
    }
    for (long s = 0; s < shift && v != 0; ++s, ++digits) {
        if (v > kMax / 10) return TextRead::TooLarge;
        v *= 10;
    }
    if (precision > 0 && digits > precision) return TextRead::TooLarge;
    magnitude = v;
    negative = d.negative && v != 0;
    return truncated ? TextRead::Truncated : TextRead::Exact;
}

TextRead readInteger(std::string_view text, __int128 low, __int128 high, __int128& out) {
    unsigned __int128 magnitude = 0;
    bool negative = false;
    const TextRead read = readScaled(text, 0, 0, magnitude, negative);
    if (read == TextRead::Invalid || read == TextRead::TooLarge) return read;
    constexpr auto kLimit = static_cast<unsigned __int128>(std::numeric_limits<__int128>::max());
    if (magnitude > kLimit) return TextRead::TooLarge;
    const __int128 v = negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
    if (v < low || v > high) return TextRead::TooLarge;
    out = v;
    return read;
}

TextRead readDouble(std::string_view text, double& out) {
    DecimalText d;
    if (!readDecimal(text, d)) return TextRead::Invalid;
    text = trimmed(text);
    if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
    const auto read = std::from_chars(text.data(), text.data() + text.size(), out);
    if (read.ec == std::errc::result_out_of_range) {
        // Below the smallest double is zero, beyond the largest too large.
        if (d.exponent < 0) {
            out = 0.0;
            return TextRead::Truncated;
        }
        return TextRead::TooLarge;
    }
    return read.ec == std::errc() ? TextRead::Exact : TextRead::Invalid;
}

TextRead readDate(std::string_view text, SQL_DATE_STRUCT& out) {
    text = trimmed(text);
    SQL_DATE_STRUCT date{};
    const size_t used = readDatePart(text, date);
    if (used == 0) return TextRead::Invalid;
    if (used == text.size()) {
        out = date;
        return TextRead::Exact;
    }
    SQL_TIMESTAMP_STRUCT ts{};
    const TextRead read = readTimestamp(text, ts);
    if (read == TextRead::Invalid) return read;
    out = date;
    const bool midnight = ts.hour == 0 && ts.minute == 0 && ts.second == 0 && ts.fraction == 0;
    return midnight && read == TextRead::Exact ? TextRead::Exact : TextRead::Truncated;
}

TextRead readTime(std::string_view text, SQL_TIME_STRUCT& out) {
    text = trimmed(text);
    SQL_TIME_STRUCT time{};
    SQLUINTEGER fraction = 0;
    SQL_DATE_STRUCT date{};
    const size_t used = readDatePart(text, date);
    if (used == 10 && text.size() > 11 && (text[10] == ' ' || text[10] == 'T')) text.remove_prefix(11);
    const TextRead read = readTimePart(text, time, fraction);
    if (read == TextRead::Invalid) return read;
    out = time;
    return fraction == 0 && read == TextRead::Exact ? TextRead::Exact : TextRead::Truncated;
}

TextRead readTimestamp(std::string_view text, SQL_TIMESTAMP_STRUCT& out) {
    if (readWireTimestamp(text, out)) return TextRead::Exact;
    text = trimmed(text);
    SQL_DATE_STRUCT date{};
    const size_t used = readDatePart(text, date);
    if (used == 0) return TextRead::Invalid;
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = date.year;
    ts.month = date.month;
    ts.day = date.day;
    TextRead read = TextRead::Exact;
    if (used < text.size()) {
        if (used != 10 || (text[10] != ' ' && text[10] != 'T')) return TextRead::Invalid;
        SQL_TIME_STRUCT time{};
        read = readTimePart(text.substr(11), time, ts.fraction);
        if (read == TextRead::Invalid) return read;
        ts.hour = time.hour;
        ts.minute = time.minute;
        ts.second = time.second;
    }
    out = ts;
    return read;
}

}  // namespace plexor::statement
