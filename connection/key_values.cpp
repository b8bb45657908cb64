// Storing the value of a key into a connection's settings, and reading it back.
#include "connection/connection_keys.h"

#include <cstdlib>
#include <cstring>

#include "connection/sign_on.h"

#include "driver/log.h"
#include "driver/server_types.h"
#include "driver/text.h"

namespace plexor::connection {
using namespace driver;

namespace {

// Decimal digits only, at most max: no sign, no blanks inside, no wrapping.
bool readNumber(std::string_view text, int64_t max, int32_t& number) {
    if (text.empty() || text.size() > 10) return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > max) return false;
    number = int32_t(value);
    return true;
}

bool readSwitch(std::string_view text, uint8_t& flag) {
    for (const char* on : {"1", "true", "yes", "on"}) {
        if (sameName(text, on)) return flag = 1, true;
    }
    for (const char* off : {"0", "false", "no", "off"}) {
        if (sameName(text, off)) return flag = 0, true;
    }
    return false;
}

std::string_view trimmed(const char* text) {
    std::string_view view(text);
    size_t start = view.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    return view.substr(start, view.find_last_not_of(" \t\r\n") + 1 - start);
}

const char* validValues(KeyKind kind) {
    switch (kind) {
        case KeyKind::Port: return "a port is a number from 1 to 65535";
        case KeyKind::Switch: return "use 1/0, true/false, yes/no or on/off";
        case KeyKind::Seconds: return "a timeout is a number of seconds, 0 for none";
        case KeyKind::Rows: return "a number of rows, 0 for blocks sized by their bytes";
        case KeyKind::Length: return "a column size from 1 to 268435456";
        case KeyKind::Mechanism:
            return "use PLAIN (or 3), 2 for a user name without password, GSSAPI (or 1) for Kerberos, NONE (or 0), or TOKEN";
        case KeyKind::TlsVersion: return "use 1.2 or 1.3";
        case KeyKind::Qop: return "use auth, auth-int or auth-conf";
        case KeyKind::TransportMode: return "use binary or http";
        case KeyKind::CatalogSource: return "use auto, listing or metadata";
        case KeyKind::Count: return "a whole number from 1";
        default: return "";
    }
}

// Whether a text key of kind takes text: the names a table knows for the
// mechanism and the quality of protection, anything for the others.
bool acceptedText(KeyKind kind, const char* text) {
    if (kind == KeyKind::Mechanism) return signOnOf(text) != SignOn::Unknown;
    if (kind == KeyKind::Qop) return qopOf(text) != Qop::Unknown;
    if (kind == KeyKind::TlsVersion) return *text == '\0' || std::strcmp(text, "1.2") == 0 || std::strcmp(text, "1.3") == 0;
    if (kind == KeyKind::TransportMode) return transportKindOf(text) != TransportKind::Unknown;
    if (kind == KeyKind::CatalogSource) return catalogSourceOf(text) != CatalogSourceKind::Unknown;
    return true;
}

// False when text is no value of the key's kind. No text (or an empty one)
// means the key's default for numbers and switches, and leaves a text as it is.
bool storeValue(ConnectionSettings& settings, const KeyRule& rule, const char* text) {
    if (rule.text != nullptr) {
        if (text != nullptr && !acceptedText(rule.kind, std::string(trimmed(text)).c_str())) return false;
        if (text != nullptr) setTrimmedText(&(settings.*rule.text), text);
        return true;
    }
    std::string_view value = text != nullptr ? trimmed(text) : std::string_view();
    if (rule.kind == KeyKind::Switch) {
        return readSwitch(value.empty() ? std::string_view(rule.defaultValue) : value, settings.*rule.flag);
    }
    if (value.empty()) {
        // An empty port is no port at all, refused like any bad port rather
        // than read as port 0; an empty timeout or row count, none given.
        if (rule.kind == KeyKind::Port) return false;
        settings.*rule.number = kTimeoutNotGiven;
        return true;
    }
    int32_t number = 0;
    bool valid = rule.kind == KeyKind::Port     ? readNumber(value, 65535, number) && number > 0
                 : rule.kind == KeyKind::Length ? readNumber(value, kMaxColumnLength, number) && number > 0
                 : rule.kind == KeyKind::Count  ? readNumber(value, INT32_MAX, number) && number > 0
                                                : readNumber(value, INT32_MAX, number);
    if (valid) settings.*rule.number = number;
    return valid;
}

}  // namespace

StoreResult storeSetting(ConnectionSettings& settings, const KeyRule& rule, const char* text,
                         std::string& error) {
    if (!storeValue(settings, rule, text)) {
        const std::string_view given = text != nullptr ? trimmed(text) : std::string_view();
        error = std::string("Invalid value for ") + rule.name + ": " +
                (rule.hiddenFromLogs ? "(hidden)" : given.empty() ? "(empty)" : std::string(given)) + " (" +
                validValues(rule.kind) + ")";
        return StoreResult::Invalid;
    }
    if (rule.unsetMessage != nullptr && !isSet(settings, rule)) {
        showMessageBox("%s", rule.unsetMessage);
        return StoreResult::Unset;
    }
    if (rule.setLogLine != nullptr && logEnabled(LOG_DEBUG))
        logPrint(LOG_DEBUG, rule.setLogLine, settingText(settings, rule).c_str());
    return StoreResult::Stored;
}

std::string settingText(const ConnectionSettings& settings, const KeyRule& rule) {
    if (rule.text != nullptr) return settings.*rule.text != nullptr ? settings.*rule.text : "";
    if (rule.flag != nullptr) return settings.*rule.flag != 0 ? "1" : "0";
    int32_t number = settings.*rule.number;
    return rule.kind != KeyKind::Port && number == kTimeoutNotGiven ? "" : std::to_string(number);
}

bool isSet(const ConnectionSettings& settings, const KeyRule& rule) {
    if (rule.text != nullptr) return settings.*rule.text != nullptr && *(settings.*rule.text) != '\0';
    if (rule.flag != nullptr) return settings.*rule.flag != 0;
    return rule.kind == KeyKind::Port ? settings.*rule.number != 0
                                      : settings.*rule.number != kTimeoutNotGiven;
}

void switchDebugLines(const ConnectionSettings& settings) {
    setLogThreshold(settings.debug ? LOG_DEBUG : LOG_INFO);
}

int32_t numberSetting(const ConnectionSettings& settings, ConnectionKey key) {
    const KeyRule& rule = keyRule(key);
    const int32_t number = settings.*rule.number;
    return number != kTimeoutNotGiven ? number : std::atoi(rule.defaultValue);
}

void applyLogLimits(const ConnectionSettings& settings) {
    setLogLimits(numberSetting(settings, ConnectionKey::LogMaxSize),
                 numberSetting(settings, ConnectionKey::LogMaxFiles));
}

driver::DefaultLengths columnLengths(const ConnectionSettings& settings) {
    driver::DefaultLengths lengths;
    if (settings.stringColumnLength > 0) lengths.string = settings.stringColumnLength;
    if (settings.binaryColumnLength > 0) lengths.binary = settings.binaryColumnLength;
    return lengths;
}

}  // namespace plexor::connection
