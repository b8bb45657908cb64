#include "connection/dsn_settings.h"

#include <cstdio>
#include <vector>

#include "connection/conn_string.h"
#include "connection/connect_failure.h"
#include "connection/dsn_profile.h"
#include "driver/log.h"
#include "platform/protect.h"

namespace plexor::connection {
using namespace driver;

namespace {

// A secret of the data source (the password, the client key's password, a
// token) into conn, stored protected as the password is; false after telling
// the user why it could not be read. One this user cannot open is left unset
// and noted in unreadable: the connection string may still give it.
bool loadStoredSecret(Connection& conn, const KeyRule& rule, const std::string& stored, GivenKeys& given,
                      std::vector<ConnectionKey>& unreadable) {
    std::string secret;
    try {
        secret = storedPassword(stored);
    } catch (const UnreadableSecret&) {
        logPrint(LOG_WARN, "loadDSNProfile : the stored %s could not be unprotected", rule.name);
        unreadable.push_back(rule.key);
        return true;
    } catch (const std::exception& error) {
        reportConnectFailure(conn, "%s", error.what());
        return false;
    }
    given.add(rule.key);
    bool kept = storeOrReport(conn, rule, secret.c_str());
    platform::wipeSecret(secret);
    return kept;
}

// The data source's keys outside the table: the families' keys (SSP_,
// HTTPHEADER.), and keys the driver does not know, which only the log
// mentions (the application did not write them). False after telling the
// user about a value that cannot be used.
bool readOtherKeys(Connection& conn, const std::string& dsn) {
    for (const std::string& key : profileKeys(dsn)) {
        if (findKeyRule(key) != nullptr || sameName(key, "Description")) continue;
        const FamilyKey member = familyKeyOf(key);
        std::string value;
        if (member.family == nullptr) {
            logPrint(LOG_WARN, "loadDSNProfile : unknown key '%s' of data source %s ignored", key.c_str(),
                     dsn.c_str());
        } else if (readProfileValue(dsn, key.c_str(), value)) {
            const bool stored = storeOrReport(conn, member, value);
            platform::wipeSecret(value);
            if (!stored) return false;
        }
    }
    return true;
}

}  // namespace

bool readDataSource(Connection& conn, const std::string& dsn, GivenKeys& given,
                    std::vector<ConnectionKey>& unreadable) {
    for (const KeyRule& rule : connectionKeys()) {
        std::string value;
        if (!rule.inDataSource || !readProfileValue(dsn, rule.name, value)) continue;
        if (rule.kind != KeyKind::Secret) given.add(rule.key);
        bool stored = rule.kind == KeyKind::Secret ? loadStoredSecret(conn, rule, value, given, unreadable)
                                                   : storeOrReport(conn, rule, value.c_str());
        platform::wipeSecret(value);
        if (!stored) return false;
    }
    if (!readOtherKeys(conn, dsn)) return false;
    if (given.has(ConnectionKey::Debug)) switchDebugLines(conn.settings);
    return true;
}

bool refuseUnreadableSecrets(Connection& conn, const std::string& dsn,
                             const std::vector<ConnectionKey>& unreadable, const GivenKeys& given) {
    for (ConnectionKey key : unreadable) {
        if (given.has(key)) continue;
        const char* name = keyRule(key).name;
        const char* what = key == ConnectionKey::Password ? "password" : name;
        char text[1024];
        std::snprintf(text, sizeof text,
                      "The stored %s of data source %s cannot be read by this user; store it again with "
                      "plexor-protect-password as this user, or pass %s in the connection string",
                      what, dsn.c_str(), name);
        logAlert("%s", text);
        postDiag(conn.diag, SqlState::InvalidAuthorization, -1, "%s", text);
        return true;
    }
    return false;
}

void setCurrentDSN(const char* text) {
    std::vector<ConnectionStringPair> pairs;
    const ConnectionStringPair* dsn = nullptr;
    if (parseConnectionString(text, 0, pairs)) dsn = findPair(pairs, keyRule(ConnectionKey::Dsn));
    assignCurrentDSN(dsn != nullptr ? dsn->value : std::string());
}

}  // namespace plexor::connection
