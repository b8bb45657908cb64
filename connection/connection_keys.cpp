#include "connection/connection_keys.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "connection/sign_on.h"

namespace plexor::connection {

namespace {

using S = ConnectionSettings;
using K = ConnectionKey;

// What the configuration dialog offers for a data source without a server.
constexpr const char* kServerHint = "[dw name].[organisation id].vendrel.example.net";

// clang-format off
constexpr std::array<KeyRule, kConnectionKeyCount> kKeys = {{
    // key, name, synonym, kind, default,
    //   in data source, in out string, hidden from logs, required,
    //   missing from a data source, unset message, set log line,
    //   field (text, number or flag)
    {K::Dsn, "DSN", nullptr, KeyKind::Text, "",
        false, true, false, false,
        nullptr, nullptr, nullptr,
        &S::dsn, nullptr, nullptr},
    {K::Driver, "DRIVER", nullptr, KeyKind::Text, "",
        false, true, false, false,
        nullptr, nullptr, nullptr,
        &S::driver, nullptr, nullptr},
    {K::Server, "SERVER", "HOST", KeyKind::Text, kServerHint,
        true, true, false, true,
        "Please config server before using it.", "Host is not set", "SetConnProp : The server is set to %s",
        &S::server, nullptr, nullptr},
    {K::Port, "PORT", nullptr, KeyKind::Port, "10000",
        true, true, false, true,
        "Please config port before using it.", "Port is not set", "SetConnProp : The port is set to %s",
        nullptr, &S::port, nullptr},
    // Required by the mechanisms that sign on with a user name (see mechanism.h).
    {K::User, "UID", "USER", KeyKind::Text, "",
        true, true, false, false,
        "Please config user before using it.", "UserName is not set", "SetConnProp : The uid is set to %s",
        &S::uid, nullptr, nullptr},
    {K::Password, "PWD", "PASSWORD", KeyKind::Secret, "",
        true, true, true, false,
        "Please config password before using it.", "Password is not set", nullptr,
        &S::pwd, nullptr, nullptr},
    {K::Tls, "SSL", nullptr, KeyKind::Switch, "0",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, nullptr, &S::ssl},
    // Without one, TLS trusts the system's certificates.
    {K::CertificateFile, "TSTPATH", nullptr, KeyKind::Text, "",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::certPath, nullptr, nullptr},
    {K::Debug, "DEBUG", nullptr, KeyKind::Switch, "0",
        true, false, false, false,
        nullptr, nullptr, nullptr,
        nullptr, nullptr, &S::debug},
    // Off for applications that send the server's own SQL: {fn ...} and the
    // other ODBC escapes then reach the server as written.
    {K::EscapeTranslation, "ESCAPETRANSLATION", nullptr, KeyKind::Switch, "1",
        true, false, false, false,
        nullptr, nullptr, nullptr,
        nullptr, nullptr, &S::escapeTranslation},
    // The whole connect: lookup, TCP, TLS, SASL and the session.
    {K::LoginTimeout, "LOGINTIMEOUT", nullptr, KeyKind::Seconds, "30",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, &S::loginTimeout, nullptr},
    // Each request to the server.
    {K::ConnectionTimeout, "CONNECTIONTIMEOUT", nullptr, KeyKind::Seconds, "300",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, &S::connectionTimeout, nullptr},
    // A statement's execution, for statements that set no timeout of their own.
    {K::QueryTimeout, "QUERYTIMEOUT", nullptr, KeyKind::Seconds, "0",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, &S::queryTimeout, nullptr},
    // The rows each FetchResults asks for; without it (or 0) blocks are sized by their bytes.
    {K::RowsPerBlock, "ROWSFETCHEDPERBLOCK", nullptr, KeyKind::Rows, "0",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, &S::rowsPerBlock, nullptr},
    // Column sizes of the types that carry no length: what their columns are
    // described with (values are never cut to them).
    {K::StringColumnLength, "DEFAULTSTRINGCOLUMNLENGTH", nullptr, KeyKind::Length, "4096",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, &S::stringColumnLength, nullptr},
    {K::BinaryColumnLength, "BINARYCOLUMNLENGTH", nullptr, KeyKind::Length, "4096",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, &S::binaryColumnLength, nullptr},
    // How the connection signs on; without it, with the user name and password.
    {K::AuthMechanism, "AUTHMECH", nullptr, KeyKind::Mechanism, "",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::authMech, nullptr, nullptr},
    // TLS (they never turn it on): relaxed checks of the server's certificate,
    // the client's certificate for servers that demand one, and the lowest
    // protocol version offered.
    {K::AllowSelfSigned, "ALLOWSELFSIGNEDSERVERCERT", nullptr, KeyKind::Switch, "0",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, nullptr, &S::allowSelfSigned},
    {K::AllowHostNameMismatch, "ALLOWHOSTNAMECNMISMATCH", nullptr, KeyKind::Switch, "0",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, nullptr, &S::allowHostNameMismatch},
    {K::ClientCertificate, "CLIENTCERT", nullptr, KeyKind::Text, "",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::clientCert, nullptr, nullptr},
    // Without one, the key is read from the CLIENTCERT file.
    {K::ClientKey, "CLIENTKEY", nullptr, KeyKind::Text, "",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::clientKey, nullptr, nullptr},
    {K::ClientKeyPassword, "CLIENTKEYPWD", nullptr, KeyKind::Secret, "",
        true, true, true, false,
        nullptr, nullptr, nullptr,
        &S::clientKeyPassword, nullptr, nullptr},
    {K::MinTls, "MINTLS", nullptr, KeyKind::TlsVersion, "1.2",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::minTls, nullptr, nullptr},
    // The session's initial database, sent with OpenSession.
    {K::Schema, "SCHEMA", "DATABASE", KeyKind::Text, "",
        true, true, false, false,
        nullptr, nullptr, "SetConnProp : The schema is set to %s",
        &S::schema, nullptr, nullptr},
    // Kerberos: the service principal is KRBSERVICENAME/KRBHOSTFQDN@KRBREALM.
    {K::KerberosService, "KRBSERVICENAME", nullptr, KeyKind::Text, "hive",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::krbServiceName, nullptr, nullptr},
    // Without it (or "_HOST"), the host of SERVER.
    {K::KerberosHost, "KRBHOSTFQDN", nullptr, KeyKind::Text, "",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::krbHostFqdn, nullptr, nullptr},
    {K::KerberosRealm, "KRBREALM", nullptr, KeyKind::Text, "",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::krbRealm, nullptr, nullptr},
    // With auth-int or auth-conf every frame after the sign-on goes through the SASL security layer.
    {K::QualityOfProtection, "QOP", nullptr, KeyKind::Qop, "auth",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::qop, nullptr, nullptr},
    // HTTP (HiveServer2's HTTP mode): each request a POST to HTTPPATH, through
    // the proxy keys' proxy; the environment's proxy only with USEPROXYENV=1.
    {K::TransportMode, "TRANSPORTMODE", nullptr, KeyKind::TransportMode, "binary",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::transportMode, nullptr, nullptr},
    {K::HttpPath, "HTTPPATH", nullptr, KeyKind::Text, "cliservice",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::httpPath, nullptr, nullptr},
    // Required by AUTHMECH=TOKEN, sent as a bearer token.
    {K::Token, "TOKEN", nullptr, KeyKind::Secret, "",
        true, true, true, false,
        "Please config token before using it.", nullptr, nullptr,
        &S::token, nullptr, nullptr},
    {K::ProxyHost, "PROXYHOST", nullptr, KeyKind::Text, "",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::proxyHost, nullptr, nullptr},
    {K::ProxyPort, "PROXYPORT", nullptr, KeyKind::Port, "",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, &S::proxyPort, nullptr},
    {K::ProxyUser, "PROXYUID", nullptr, KeyKind::Text, "",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::proxyUid, nullptr, nullptr},
    {K::ProxyPassword, "PROXYPWD", nullptr, KeyKind::Secret, "",
        true, true, true, false,
        nullptr, nullptr, nullptr,
        &S::proxyPwd, nullptr, nullptr},
    {K::UseProxyEnvironment, "USEPROXYENV", nullptr, KeyKind::Switch, "0",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, nullptr, &S::useProxyEnv},
    // The catalog through the server's listing commands, the TCLIService
    // metadata calls, or (auto) whichever the server answers.
    {K::CatalogSource, "CATALOGSOURCE", nullptr, KeyKind::CatalogSource, "auto",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        &S::catalogSource, nullptr, nullptr},
    // The log is the process's: the limits of the last connect apply to it.
    {K::LogMaxSize, "LOGMAXSIZE", nullptr, KeyKind::Count, "20971520",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, &S::logMaxSize, nullptr},
    {K::LogMaxFiles, "LOGMAXFILES", nullptr, KeyKind::Count, "10",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, &S::logMaxFiles, nullptr},
    // Bound values are the user's data: the DEBUG log shows them only when asked.
    {K::LogParameters, "LOGPARAMETERS", nullptr, KeyKind::Switch, "0",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, nullptr, &S::logParameters},
    // A static cursor keeps every block it reads: beyond this many MB it
    // fails (HY001) rather than take the process's memory.
    {K::StaticCursorMaxMb, "STATICCURSORMAXMB", nullptr, KeyKind::Count, "1024",
        true, true, false, false,
        nullptr, nullptr, nullptr,
        nullptr, &S::staticCursorMaxMb, nullptr},
}};
// clang-format on

constexpr bool rowsFollowTheKeys() {
    for (size_t at = 0; at < kKeys.size(); ++at) {
        if (size_t(kKeys[at].key) != at) return false;
    }
    return true;
}
static_assert(rowsFollowTheKeys(), "keyRule() finds a key's row by its number");

}  // namespace

bool sameName(std::string_view name, const char* candidate) {
    return candidate != nullptr && name.size() == std::strlen(candidate) &&
           strncasecmp(name.data(), candidate, name.size()) == 0;
}

const std::array<KeyRule, kConnectionKeyCount>& connectionKeys() { return kKeys; }

const KeyRule& keyRule(ConnectionKey key) { return kKeys[size_t(key)]; }

TransportKind transportKindOf(const char* text) {
    if (text == nullptr || *text == '\0' || sameName(text, "binary")) return TransportKind::Binary;
    return sameName(text, "http") ? TransportKind::Http : TransportKind::Unknown;
}

CatalogSourceKind catalogSourceOf(const char* text) {
    if (text == nullptr || *text == '\0' || sameName(text, "auto")) return CatalogSourceKind::Auto;
    if (sameName(text, "listing")) return CatalogSourceKind::Listing;
    return sameName(text, "metadata") ? CatalogSourceKind::Metadata : CatalogSourceKind::Unknown;
}

const KeyRule* findKeyRule(std::string_view name) {
    for (const KeyRule& rule : kKeys) {
        if (sameName(name, rule.name) || sameName(name, rule.synonym)) return &rule;
    }
    return nullptr;
}

namespace {

std::string noRefusal(std::string_view, std::string_view) { return ""; }

// A header name is an HTTP token; a line break in a name or value would end
// the header and start another one the application never meant to send.
std::string headerRefusal(std::string_view name, std::string_view value) {
    auto isTokenChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    };
    if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar))
        return "is no HTTP header name (letters, digits and !#$%&'*+-.^_`|~ only)";
    if (value.find_first_of("\r\n") != std::string_view::npos) return "holds a line break";
    return "";
}

const std::vector<KeyFamily> kKeyFamilies = {
    {"SSP_", &ConnectionSettings::serverProperties, &noRefusal},
    {"HTTPHEADER.", &ConnectionSettings::httpHeaders, &headerRefusal},
};

}  // namespace

const std::vector<KeyFamily>& keyFamilies() { return kKeyFamilies; }

FamilyKey familyKeyOf(std::string_view key) {
    for (const KeyFamily& family : kKeyFamilies) {
        const size_t length = std::strlen(family.prefix);
        if (key.size() > length && strncasecmp(key.data(), family.prefix, length) == 0)
            return {&family, key.substr(length)};
    }
    return {};
}

bool looksSecret(std::string_view name) {
    for (std::string_view part : {"password", "secret", "token", "key", "authorization", "cookie"}) {
        for (size_t at = 0; at + part.size() <= name.size(); ++at) {
            if (strncasecmp(name.data() + at, part.data(), part.size()) == 0) return true;
        }
    }
    return false;
}

bool storeFamilyValue(ConnectionSettings& settings, const FamilyKey& key, const std::string& value,
                      std::string& error) {
    const std::string refusal = key.family->refusal(key.name, value);
    if (!refusal.empty()) {
        error = std::string("The key ") + key.family->prefix + std::string(key.name) + " " + refusal;
        return false;
    }
    auto& values = settings.*(key.family->values);
    for (auto& [name, held] : values) {
        if (name == key.name) {
            held = value;
            return true;
        }
    }
    values.emplace_back(std::string(key.name), value);
    return true;
}

namespace {

// The keys a connect with settings needs, of those given, in the table's order.
std::vector<const KeyRule*> missingKeys(const GivenKeys& given, const ConnectionSettings& settings) {
    const std::vector<ConnectionKey> ofMechanism = requiredKeysFor(settings);
    std::vector<const KeyRule*> missing;
    for (const KeyRule& rule : kKeys) {
        const bool needed =
            rule.required || std::find(ofMechanism.begin(), ofMechanism.end(), rule.key) != ofMechanism.end();
        if (needed && !given.has(rule.key)) missing.push_back(&rule);
    }
    return missing;
}

}  // namespace

std::string GivenKeys::missing(const ConnectionSettings& settings) const {
    std::string names;
    for (const KeyRule* rule : missingKeys(*this, settings)) {
        if (!names.empty()) names += ", ";
        names += rule->name;
    }
    return names;
}

const KeyRule* GivenKeys::firstMissing(const ConnectionSettings& settings) const {
    const std::vector<const KeyRule*> missing = missingKeys(*this, settings);
    return missing.empty() ? nullptr : missing.front();
}

}  // namespace plexor::connection
