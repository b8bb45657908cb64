// UTF-8 <-> wide text (UTF-16 or UCS-4, as kWideIsUtf16 says) without the C
// library's locale: the driver must convert the same way whatever locale the
// host application has set.
#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>

#include "driver/text.h"

namespace plexor::driver {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one character at text[at]; advances at past it. A malformed
// sequence yields U+FFFD and consumes its longest valid beginning (at least
// one byte), as Unicode recommends.
char32_t decodeUtf8(const unsigned char* text, size_t length, size_t& at) {
    unsigned char lead = text[at++];
    if (lead < 0x80) return lead;
    size_t extra;
    char32_t value;
    char32_t lowest;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, value = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, value = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, value = lead & 0x07, lowest = 0x10000;
    } else {
        return kReplacement;
    }
    for (size_t i = 0; i < extra; ++i) {
        if (at >= length || !isContinuation(text[at])) return kReplacement;
        char32_t next = (value << 6) | (text[at] & 0x3F);
        // Reject overlong forms, surrogates and values above U+10FFFF as soon
        // as the second byte shows them, so that byte is not swallowed.
        bool tooLow = i == 0 && (next << (6 * (extra - 1))) < lowest;
        bool surrogate = extra == 2 && i == 0 && (next & 0x3E0) == 0x360;
        bool tooHigh = extra == 3 && i == 0 && (next << 12) > 0x10FFFF;
        if (tooLow || surrogate || tooHigh) return kReplacement;
        value = next;
        ++at;
    }
    return value;
}

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// What decodeWide reads where the units hold no character.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// Decodes one character at text[at]; advances at past it. (A negative
// wchar_t widens to a value above U+10FFFF.)
char32_t decodeWide(const SQLWCHAR* text, size_t length, size_t& at) {
    const auto unit = static_cast<char32_t>(text[at++]);
    if constexpr (kWideIsUtf16) {
        if (isHighSurrogate(unit)) {
            if (at < length && isLowSurrogate(text[at])) {
                const auto low = static_cast<char32_t>(text[at++]);
                return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            return kNoCharacter;
        }
        return isLowSurrogate(unit) ? kNoCharacter : unit;
    } else {
        return isHighSurrogate(unit) || isLowSurrogate(unit) || unit > 0x10FFFF ? kNoCharacter : unit;
    }
}

template <typename Unit>
void put(Unit* target, size_t capacity, size_t& written, char32_t unit) {
    if (written < capacity) target[written] = static_cast<Unit>(unit);
    ++written;
}

// A character above U+FFFF in UTF-16: its high and low surrogates.
SQLWCHAR highSurrogate(char32_t c) { return static_cast<SQLWCHAR>(0xD800 + ((c - 0x10000) >> 10)); }
SQLWCHAR lowSurrogate(char32_t c) { return static_cast<SQLWCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF)); }

}  // namespace

size_t utf8ToWide(const char* text, size_t length, SQLWCHAR* target, size_t capacity) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t written = 0;
    for (size_t at = 0; at < length;) {
        const char32_t c = decodeUtf8(bytes, length, at);
        if (kWideIsUtf16 && c >= 0x10000) {
            put(target, capacity, written, highSurrogate(c));
            put(target, capacity, written, lowSurrogate(c));
        } else {
            put(target, capacity, written, c);
        }
    }
    return written;
}

size_t utf8ToWideContinue(const char* text, size_t length, WideProgress& progress, SQLWCHAR* target,
                          size_t capacity) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t written = 0;
    if (progress.pendingLow != 0 && written < capacity) {
        target[written++] = progress.pendingLow;
        progress.pendingLow = 0;
    }
    while (written < capacity && progress.pendingLow == 0 && progress.at < length) {
        const char32_t c = decodeUtf8(bytes, length, progress.at);
        if (!kWideIsUtf16 || c < 0x10000) {
            target[written++] = static_cast<SQLWCHAR>(c);
            continue;
        }
        target[written++] = highSurrogate(c);
        if (written < capacity) {
            target[written++] = lowSurrogate(c);
        } else {
            progress.pendingLow = lowSurrogate(c);  // the pair is split between two pieces
        }
    }
    return written;
}

size_t wideToUtf8(const SQLWCHAR* text, size_t length, char* target, size_t capacity) {
    size_t written = 0;
    for (size_t at = 0; at < length;) {
        char32_t c = decodeWide(text, length, at);
        if (c == kNoCharacter) c = kReplacement;
        if (c < 0x80) {
            put(target, capacity, written, c);
        } else if (c < 0x800) {
            put(target, capacity, written, 0xC0 | (c >> 6));
            put(target, capacity, written, 0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(target, capacity, written, 0xE0 | (c >> 12));
            put(target, capacity, written, 0x80 | ((c >> 6) & 0x3F));
            put(target, capacity, written, 0x80 | (c & 0x3F));
        } else {
            put(target, capacity, written, 0xF0 | (c >> 18));
            put(target, capacity, written, 0x80 | ((c >> 12) & 0x3F));
            put(target, capacity, written, 0x80 | ((c >> 6) & 0x3F));
            put(target, capacity, written, 0x80 | (c & 0x3F));
        }
    }
    return written;
}

bool isValidWide(const SQLWCHAR* text, size_t length) {
    for (size_t at = 0; at < length;) {
        if (decodeWide(text, length, at) == kNoCharacter) return false;
    }
    return true;
}

}  // namespace plexor::driver
