#pragma once
// The keys a connection knows, one row each. Parsing a connection string,
// reading and writing a data source, writing the completed out string and
// freeing the settings all work from this table: a new key is one new row.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/connection_settings.h"

namespace plexor::driver {
struct DefaultLengths;
}

namespace plexor::connection {

using driver::ConnectionSettings;
using driver::kTimeoutNotGiven;

// How a value is read, and whether it may be shown.
enum class KeyKind : uint8_t {
    Text,     // trimmed text
    Port,     // a TCP port: decimal digits, 1 to 65535
    Switch,   // 1/0, true/false, yes/no or on/off, in any case
    Secret,   // trimmed text that never reaches a log line or a message
    Seconds,  // a timeout in seconds: decimal digits, 0 for no limit
    Rows,     // a number of rows: decimal digits, 0 for the driver's choice
    Length,   // a column size: decimal digits, 1 to kMaxColumnLength
    Mechanism,  // a sign-on mechanism's name or number (see mechanism.h)
    TlsVersion,  // the lowest TLS version offered: 1.2 or 1.3
    Qop,        // a SASL quality of protection: auth, auth-int or auth-conf (see sign_on.h)
    TransportMode,  // "binary" or "http", in any case
    CatalogSource,  // "auto", "listing" or "metadata", in any case
    Count,          // a size or number of files: decimal digits, 1 and more
};

enum class ConnectionKey : uint8_t {
    Dsn,
    Driver,
    Server,
    Port,
    User,
    Password,
    Tls,
    CertificateFile,
    Debug,
    EscapeTranslation,
    LoginTimeout,
    ConnectionTimeout,
    QueryTimeout,
    RowsPerBlock,
    StringColumnLength,
    BinaryColumnLength,
    AuthMechanism,
    AllowSelfSigned,
    AllowHostNameMismatch,
    ClientCertificate,
    ClientKey,
    ClientKeyPassword,
    MinTls,
    Schema,
    KerberosService,
    KerberosHost,
    KerberosRealm,
    QualityOfProtection,
    TransportMode,
    HttpPath,
    Token,
    ProxyHost,
    ProxyPort,
    ProxyUser,
    ProxyPassword,
    UseProxyEnvironment,
    CatalogSource,
    LogMaxSize,
    LogMaxFiles,
    LogParameters,
    StaticCursorMaxMb,
};

struct KeyRule {
    ConnectionKey key;
    const char* name;     // as a data source and the completed string spell it
    const char* synonym;  // also accepted in a connection string; null when none
    KeyKind kind;
    const char* defaultValue;  // what the configuration dialog starts from, and what no value means
    bool inDataSource;         // read from and written to a data source
    bool inOutString;          // written to the completed connection string when set
    bool hiddenFromLogs;
    bool required;  // no connect without it
    // What the user is told when neither the string nor the data source gives
    // a required key.
    const char* missingFromDataSource;
    const char* unsetMessage;  // shown when it is set to nothing; null when nothing is fine
    const char* setLogLine;    // DEBUG line with the value once it is set; null for none
    // Where the value lives: exactly one of these is set.
    char* ConnectionSettings::*text;
    int32_t ConnectionSettings::*number;
    uint8_t ConnectionSettings::*flag;
};

constexpr size_t kConnectionKeyCount = 41;

// The largest column size a length key takes: a value is never longer than a
// reply may be, and four bytes a character still fit the octet length.
constexpr int32_t kMaxColumnLength = 256 * 1024 * 1024;

// Every key, in the order data sources are read and written and the completed
// string is written.
const std::array<KeyRule, kConnectionKeyCount>& connectionKeys();

const KeyRule& keyRule(ConnectionKey key);

// The key with this name or synonym, without regard to case; null for a key
// the driver does not know.
const KeyRule* findKeyRule(std::string_view name);

// Keys named by a prefix and any name after it, each family's values kept
// by name in the order given: SSP_<name> (server-side properties, sent in
// OpenSession as set:hiveconf:<name>) and HTTPHEADER.<name> (a header of
// every HTTP request).
struct KeyFamily {
    const char* prefix;  // as the completed string spells it; matched without regard to case
    std::vector<std::pair<std::string, std::string>> ConnectionSettings::*values;
    // Why name=value cannot be sent as this family sends it; empty when it can.
    std::string (*refusal)(std::string_view name, std::string_view value);
};

// A key of a family: which, and the name after the prefix.
struct FamilyKey {
    const KeyFamily* family = nullptr;  // null: no family's key
    std::string_view name;
};

// The family key names (a prefix with a name after it, any case of the
// prefix); family null for any other key.
FamilyKey familyKeyOf(std::string_view key);

// Every family, in the order the completed string writes them.
const std::vector<KeyFamily>& keyFamilies();

// Whether a family member's name looks like it holds a secret (password,
// secret, token, key, authorization, cookie, in any case): its value never
// reaches a log line.
bool looksSecret(std::string_view name);

// Sets the family key's value in settings, over an earlier value of the same
// name; false, with error naming the key (not the value), for a value the
// family refuses.
bool storeFamilyValue(ConnectionSettings& settings, const FamilyKey& key, const std::string& value,
                      std::string& error);

// Whether name and candidate are the same text without regard to ASCII case;
// false for a null candidate.
bool sameName(std::string_view name, const char* candidate);

// How requests reach the server (TRANSPORTMODE), without regard to case;
// null or empty: Binary.
enum class TransportKind : uint8_t { Binary, Http, Unknown };
TransportKind transportKindOf(const char* text);

// Where the catalog functions read the catalog (CATALOGSOURCE), without regard
// to case; null or empty: Auto.
enum class CatalogSourceKind : uint8_t { Auto, Listing, Metadata, Unknown };
CatalogSourceKind catalogSourceOf(const char* text);

// Which keys a string or a data source gave.
struct GivenKeys {
    std::array<bool, kConnectionKeyCount> given{};
    bool has(ConnectionKey key) const { return given[size_t(key)]; }
    void add(ConnectionKey key) { given[size_t(key)] = true; }
    // The keys not given that every connect needs, or that the settings'
    // mechanism needs (requiredKeysFor), as "SERVER, PORT"; empty when none is missing.
    std::string missing(const ConnectionSettings& settings) const;
    // The first of those; null when none is missing.
    const KeyRule* firstMissing(const ConnectionSettings& settings) const;
};

// The values of the keys in a connection's settings (key_values.cpp: it needs
// the driver's text and type helpers, which the table itself does not).

enum class StoreResult {
    Stored,
    Unset,    // the setting holds nothing a connect can use; the user has been told
    Invalid,  // the text is no value of the key's kind
};

// Stores a value given as text (null: the key came without one; for a text
// that keeps the text there is). For Invalid, error names the key and, unless
// it is secret, the value.
StoreResult storeSetting(ConnectionSettings& settings, const KeyRule& rule, const char* text,
                         std::string& error);

// The setting as a data source or the completed string writes it; empty when unset.
std::string settingText(const ConnectionSettings& settings, const KeyRule& rule);

// Whether the setting holds a value (a text that is not empty, a port, a
// timeout that was given, a switch that is on).
bool isSet(const ConnectionSettings& settings, const KeyRule& rule);

// DEBUG switches the log's DEBUG lines for the whole process, until a later
// connect says otherwise.
void switchDebugLines(const ConnectionSettings& settings);
// Bounds the process's log by LOGMAXSIZE and LOGMAXFILES (their defaults when
// not given) and removes the oldest files beyond the count.
void applyLogLimits(const ConnectionSettings& settings);

// A number key's value, or its default when it was not given.
int32_t numberSetting(const ConnectionSettings& settings, ConnectionKey key);

// The column sizes of the types that carry no length, as the keys set them.
driver::DefaultLengths columnLengths(const ConnectionSettings& settings);

}  // namespace plexor::connection
