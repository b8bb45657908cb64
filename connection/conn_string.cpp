#include "connection/conn_string.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "driver/log.h"
#include "driver/text.h"
#include "platform/protect.h"

namespace plexor::connection {
using namespace driver;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t skipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    return at;
}

std::string_view trim(std::string_view text) {
    size_t start = skipBlanks(text, 0);
    size_t end = text.size();
    while (end > start && isBlank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// Whether a "KEY=" of a key the driver knows (a family's key among them) starts at at (blanks
// allowed around the key).
bool knownKeyStarts(std::string_view text, size_t at) {
    size_t equals = text.find('=', at);
    if (equals == std::string_view::npos) return false;
    std::string_view key = text.substr(at, equals - at);
    if (key.find(';') != std::string_view::npos) return false;
    return findKeyRule(trim(key)) != nullptr || familyKeyOf(trim(key)).family != nullptr;
}

// Where an unbraced secret ends. For strings written before braces were
// known it may hold ";", so it runs on to the first ";" that starts another
// known key, or ends the string.
size_t secretEnd(std::string_view text, size_t from) {
    for (size_t at = text.find(';', from); at != std::string_view::npos; at = text.find(';', at + 1)) {
        if (skipBlanks(text, at + 1) == text.size() || knownKeyStarts(text, at + 1)) return at;
    }
    return text.size();
}

// Reads "{...}" from at (its "{"), "}}" standing for one "}"; returns the
// position after the closing brace, or npos when it is never closed.
size_t readBraced(std::string_view text, size_t at, std::string& value) {
    for (++at; at < text.size(); ++at) {
        if (text[at] != '}') {
            value += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '}') {
            value += '}';
            ++at;
        } else {
            return at + 1;
        }
    }
    return std::string_view::npos;
}

// Reads the value that starts at at; returns where the next pair starts, or
// npos on a syntax error.
size_t readValue(std::string_view text, size_t at, bool secret, std::string& value) {
    at = skipBlanks(text, at);
    if (at < text.size() && text[at] == '{') {
        size_t after = readBraced(text, at, value);
        if (after == std::string_view::npos) return after;
        after = skipBlanks(text, after);
        if (after < text.size() && text[after] != ';') return std::string_view::npos;
        return after + 1;
    }
    size_t end = secret ? secretEnd(text, at) : std::min(text.find(';', at), text.size());
    value = trim(text.substr(at, end - at));
    return end + 1;
}

bool isTlsKey(ConnectionKey key) {
    switch (key) {
        case ConnectionKey::CertificateFile:
        case ConnectionKey::AllowSelfSigned:
        case ConnectionKey::AllowHostNameMismatch:
        case ConnectionKey::ClientCertificate:
        case ConnectionKey::ClientKey:
        case ConnectionKey::ClientKeyPassword:
        case ConnectionKey::MinTls: return true;
        default: return false;
    }
}

// Braces when the value would not read back as it stands.
bool needsBraces(const KeyRule& rule, const std::string& value) {
    if (rule.key == ConnectionKey::Driver || rule.hiddenFromLogs) return true;
    if (!value.empty() && (isBlank(value.front()) || isBlank(value.back()))) return true;
    return value.find_first_of(";{}=") != std::string::npos;
}

std::string quoted(const KeyRule& rule, const std::string& value) {
    if (!needsBraces(rule, value)) return value;
    std::string text = "{";
    for (char c : value) {
        text += c;
        if (c == '}') text += '}';
    }
    return text + "}";
}

// The name a log line gives a key: "Server" for SERVER.
std::string logName(std::string name) {
    std::transform(name.begin() + 1, name.end(), name.begin() + 1,
                   [](char c) { return char(std::tolower(c)); });
    return name;
}

}  // namespace

bool parseConnectionString(const char* text, int length, std::vector<ConnectionStringPair>& pairs) {
    pairs.clear();
    if (text == nullptr) return true;
    // A view, not a copy: the string may carry a password.
    std::string_view input = length > 0 ? std::string_view(text, size_t(length)) : std::string_view(text);
    // Room for every pair at once: a growing array would leave short values,
    // a password among them, behind in the memory it frees.
    pairs.reserve(size_t(std::count(input.begin(), input.end(), ';')) + 1);
    size_t at = 0;
    while ((at = skipBlanks(input, at)) < input.size()) {
        if (input[at] == ';') {
            ++at;
            continue;
        }
        size_t equals = input.find('=', at);
        size_t semicolon = input.find(';', at);
        ConnectionStringPair pair;
        if (equals == std::string_view::npos || semicolon < equals) {
            // A key without "=": a pair without a value.
            pair.key = trim(input.substr(at, std::min(semicolon, input.size()) - at));
            pairs.push_back(std::move(pair));
            at = std::min(semicolon, input.size());
            continue;
        }
        pair.key = trim(input.substr(at, equals - at));
        if (pair.key.empty()) return false;
        const KeyRule* rule = findKeyRule(pair.key);
        at = readValue(input, equals + 1, rule != nullptr && rule->hiddenFromLogs, pair.value);
        pairs.push_back(std::move(pair));
        if (at == std::string_view::npos) return false;
    }
    return true;
}

const ConnectionStringPair* findPair(const std::vector<ConnectionStringPair>& pairs, const char* key) {
    for (const ConnectionStringPair& pair : pairs) {
        if (strcasecmp(pair.key.c_str(), key) == 0) return &pair;
    }
    return nullptr;
}

const ConnectionStringPair* findPair(const std::vector<ConnectionStringPair>& pairs, const KeyRule& rule) {
    for (const ConnectionStringPair& pair : pairs) {
        if (findKeyRule(pair.key) == &rule) return &pair;
    }
    return nullptr;
}

std::string withoutSecrets(const std::vector<ConnectionStringPair>& pairs) {
    std::string text;
    for (const ConnectionStringPair& pair : pairs) {
        const KeyRule* rule = findKeyRule(pair.key);
        text += pair.key + "=";
        const bool hidden = rule != nullptr ? rule->hiddenFromLogs : looksSecret(familyKeyOf(pair.key).name);
        if (!hidden) text += pair.value;
        text += ';';
    }
    return text;
}

std::vector<std::string> completedPairs(const ConnectionSettings& settings) {
    std::vector<std::string> pairs;
    pairs.reserve(kConnectionKeyCount);
    for (const KeyRule& rule : connectionKeys()) {
        if (!rule.inOutString || !isSet(settings, rule)) continue;
        // The TLS keys mean nothing without TLS.
        if (isTlsKey(rule.key) && !settings.ssl) continue;
        std::string value = settingText(settings, rule);
        pairs.push_back(std::string(rule.name) + "=" + quoted(rule, value) + ";");
        platform::wipeSecret(value);
    }
    for (const KeyFamily& family : keyFamilies()) {
        for (const auto& [name, value] : settings.*(family.values))
            pairs.push_back(family.prefix + name + "=" + quoted(keyRule(ConnectionKey::Schema), value) + ";");
    }
    return pairs;
}

namespace {

size_t unitsOf(const std::string& text, OutUnits units) {
    return units == OutUnits::Bytes ? text.size() : utf8ToWide(text.data(), text.size(), nullptr, 0);
}

}  // namespace

size_t completedLength(const std::vector<std::string>& pairs, OutUnits units) {
    size_t length = 0;
    for (const std::string& pair : pairs) length += unitsOf(pair, units);
    return length;
}

bool writeCompletedString(char* out, int outMax, const std::vector<std::string>& pairs, OutUnits units) {
    if (out == nullptr || outMax <= 0) return false;
    *out = '\0';
    size_t written = 0;
    size_t counted = 0;
    for (const std::string& pair : pairs) {
        size_t length = unitsOf(pair, units);
        if (counted + length + 1 > size_t(outMax)) {
            // Kept on purpose: the line names the routine that wrote it in
            // earlier releases; support scripts grep existing logs for it.
            logPrint(LOG_DEBUG, "AddKVToConnStr failed in %s",
                         logName(pair.substr(0, pair.find('='))).c_str());
            return false;
        }
        std::memcpy(out + written, pair.data(), pair.size());
        written += pair.size();
        counted += length;
        out[written] = '\0';
    }
    return true;
}

}  // namespace plexor::connection
