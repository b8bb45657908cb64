#include "connection/dsn_settings.h"

#include <vector>

#include "connection/conn_string.h"
#include "connection/connect_failure.h"
#include "connection/dsn_profile.h"
#include "platform/protect.h"

namespace plexor::connection {
using namespace driver;

namespace {

// The password of data source dsn into conn; false after telling the user
// why it could not be read.
bool loadStoredPassword(Connection& conn, const std::string& stored) {
    std::string password;
    try {
        password = storedPassword(stored);
    } catch (const std::exception& error) {
        reportConnectFailure(conn, "%s", error.what());
        return false;
    }
    storeOrReport(conn, keyRule(ConnectionKey::Password), password.c_str());
    platform::wipeSecret(password);
    return true;
}

}  // namespace

bool readDataSource(Connection& conn, const std::string& dsn, GivenKeys& given) {
    for (const KeyRule& rule : connectionKeys()) {
        std::string value;
        if (!rule.inDataSource || !readProfileValue(dsn, rule.name, value)) continue;
        given.add(rule.key);
        bool stored = rule.kind == KeyKind::Secret ? loadStoredPassword(conn, value)
                                                   : storeOrReport(conn, rule, value.c_str());
        platform::wipeSecret(value);
        if (!stored) return false;
    }
    if (given.has(ConnectionKey::Debug)) switchDebugLines(conn.settings);
    return true;
}

void setCurrentDSN(const char* text) {
    std::vector<ConnectionStringPair> pairs;
    const ConnectionStringPair* dsn = nullptr;
    if (parseConnectionString(text, 0, pairs)) dsn = findPair(pairs, keyRule(ConnectionKey::Dsn));
    assignCurrentDSN(dsn != nullptr ? dsn->value : std::string());
}

}  // namespace plexor::connection
