#pragma once
// Text inside the driver is UTF-8. Wide text is converted where it crosses the
// ODBC API, and every string answer reaches the application's buffer through
// copyAnswer.
#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "driver/diag.h"

namespace plexor::driver {

// Wide text at the ODBC API is in SQLWCHAR units of the Driver Manager's
// headers the build is compiled against: 2 bytes of UTF-16 (unixODBC,
// Windows) or iODBC's 4-byte wchar_t of UCS-4, one unit a character. Every
// conversion and every count of wide bytes follows from this one fact.
constexpr size_t kWideUnitBytes = sizeof(SQLWCHAR);
static_assert(kWideUnitBytes == 2 || kWideUnitBytes == 4, "wide text at the ODBC API is UTF-16 or UCS-4");
constexpr bool kWideIsUtf16 = kWideUnitBytes == 2;
// The most UTF-8 bytes one wide unit becomes (a UTF-16 surrogate pair is two
// units of four bytes).
constexpr size_t kMaxUtf8BytesPerWideUnit = kWideIsUtf16 ? 3 : 4;
using WideString = std::basic_string<SQLWCHAR>;

// What an ODBC function promises about its string answers.
enum class AnswerRules {
    // Descriptions, attributes and cursor names: a cut text posts 01004 and
    // answers SQL_SUCCESS_WITH_INFO.
    Described,
    // SQLGetDiagRec(W), SQLGetDiagField(W): a cut text answers
    // SQL_SUCCESS_WITH_INFO and posts nothing, so the list being read stays
    // as it is.
    DiagRecord,
};

// How the function counts BufferLength and the length it reports: in bytes
// (most functions), or in characters (SQLGetDiagRecW, SQLDescribeColW,
// SQLGetCursorNameW). For narrow text the two are the same.
enum class Counted { InBytes, InCharacters };

// Copies the UTF-8 text into target as Char text (char: UTF-8, SQLWCHAR:
// wide), always terminated and cut to the buffer; a buffer without room for
// the terminator is never written. *lengthPtr (SQLSMALLINT or SQLINTEGER)
// receives the whole text's length. Records go to list, which may be null.
template <typename Char, typename Length>
SQLRETURN copyAnswer(DiagList* list, std::string_view text, Char* target, Length bufferLength,
                     Length* lengthPtr, AnswerRules rules, Counted counted = Counted::InBytes);

// For a body that the narrow and the wide form of a function share, which
// holds the application's buffer untyped: wideBuffer says which form called.
template <typename Length>
SQLRETURN copyAnswerTo(bool wideBuffer, DiagList* list, std::string_view text, SQLPOINTER target,
                       Length bufferLength, Length* lengthPtr, AnswerRules rules,
                       Counted counted = Counted::InBytes) {
    if (wideBuffer) {
        return copyAnswer(list, text, static_cast<SQLWCHAR*>(target), bufferLength, lengthPtr, rules,
                          counted);
    }
    return copyAnswer(list, text, static_cast<char*>(target), bufferLength, lengthPtr, rules, counted);
}

// The whole UTF-8 text as wide text, and back. A negative length means up to
// the terminator; a null text is empty.
WideString toWide(std::string_view text);
std::string toUtf8(const SQLWCHAR* text, ptrdiff_t length = -1);
inline std::string toUtf8(const WideString& text) {
    return toUtf8(text.data(), static_cast<ptrdiff_t>(text.size()));
}
size_t wideLength(const SQLWCHAR* text);
// Widens text with its terminator into a buffer of capacity characters; a
// null text writes nothing. Throws std::length_error when it does not fit.
void widenInto(const char* text, SQLWCHAR* target, int capacity);

// Owned texts (new[]): replaced by a trimmed copy of text (a null text leaves
// it null, i.e. never set), and wiped when freed.
void setTrimmedText(char** owned, const char* text);
void wipeAndFreeText(char** owned);

// Counted conversions into a caller's buffer, allocating nothing: they write at
// most capacity units (no terminator) and return the units the whole text
// needs. Invalid UTF-8, unpaired surrogates and wide units that are no
// character become U+FFFD.
size_t utf8ToWide(const char* text, size_t length, SQLWCHAR* target, size_t capacity);
size_t wideToUtf8(const SQLWCHAR* text, size_t length, char* target, size_t capacity);
// Whether the wide text holds only characters: no unpaired surrogate, and (in
// UCS-4) no surrogate or value above U+10FFFF.
bool isValidWide(const SQLWCHAR* text, size_t length);
// How far a conversion of UTF-8 text into wide text handed over piece by piece
// has got: the bytes read, and (UTF-16) the low half of a surrogate pair whose
// high half ended the last piece (0 when none).
struct WideProgress {
    size_t at = 0;
    SQLWCHAR pendingLow = 0;
};
// Continues that conversion, writing at most capacity units (no terminator);
// returns the units written and advances progress past them. Each piece reads
// only its own part of the text.
size_t utf8ToWideContinue(const char* text, size_t length, WideProgress& progress, SQLWCHAR* target,
                          size_t capacity);

}  // namespace plexor::driver
