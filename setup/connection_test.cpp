#include "setup/connection_test.h"

#include "connection/connection_keys.h"
#include "connection/endpoint_lookup.h"
#include "connection/session.h"
#include "driver/log.h"
#include "setup/field_rules.h"

namespace plexor::setup {
using connection::ConnectionKey;
using namespace driver;

namespace {

// A connection record that belongs to no environment, closed and freed on every path.
struct ScratchConnection {
    Connection conn;
    ~ScratchConnection() {
        conn.diag.records.clear();
        connection::closeSession(conn);
        conn.settings.clear();
    }
};

}  // namespace

// Kept on purpose: the log lines keep the routine name (TryPing) and the
// spelling ("shoud") of earlier releases; users and support scripts grep
// existing logs for them.
ConnectionTestResult tryPing(const connection::DataSourceValues& values) {
    logPrint(LOG_DEBUG, "TryPing : start..");
    std::string server = trimmed(values[ConnectionKey::Server]);
    if (server.compare(0, 4, "http") == 0 && !isLookupAddress(server)) {
        logPrint(LOG_DEBUG, "server shoud start http(s)://");
        showMessageBox("An address of the endpoint lookup starts with http:// or https://");
        return ConnectionTestResult::Failed;
    }
    ScratchConnection scratch;
    std::string error;
    // Every setting the data source holds, as a connect by it would take them.
    // An empty value means what no value means: the scratch settings hold none.
    for (const connection::KeyRule& rule : connection::connectionKeys()) {
        const std::string& value = rule.key == ConnectionKey::Server ? server : values[rule.key];
        if (!rule.inDataSource || rule.key == ConnectionKey::Debug || value.empty()) continue;
        if (connection::storeSetting(scratch.conn.settings, rule, value.c_str(), error) ==
            connection::StoreResult::Invalid) {
            showMessageBox("%s", error.c_str());
            return ConnectionTestResult::Failed;
        }
    }
    const connection::ConnectionSettings& props = scratch.conn.settings;
    logPrint(LOG_DEBUG, "TryPing %s:%d, %s", server.c_str(), props.port, props.uid ? props.uid : "");
    // The lookup of an http(s) address and the session, with their own messages on failure.
    return connection::connectToServer(scratch.conn) ? ConnectionTestResult::Connected
                                                          : ConnectionTestResult::Failed;
}

}  // namespace plexor::setup
