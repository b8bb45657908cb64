#pragma once
// The Connect button of the configuration dialog: opens and closes a real
// session with the settings typed, on a connection of its own. A build of the
// setup library without the driver's network layer has its own answer.
#include "connection/dsn_profile.h"

namespace plexor::setup {

enum class ConnectionTestResult {
    Connected,
    Failed,        // the user has been told why
    NotAvailable,  // this build has no network layer to test with
};

ConnectionTestResult tryPing(const connection::DataSourceValues& values);

}  // namespace plexor::setup
