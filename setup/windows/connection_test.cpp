// Connect in the setup library built for Windows without the driver's
// network layer (Thrift, TLS and SASL have no builds for it here): no session
// can be opened, and the dialog says so instead of claiming a connection.
#include "setup/connection_test.h"
#include "driver/log.h"

namespace plexor::setup {

// Kept on purpose: the log line names TryPing, as the other builds' lines
// and earlier releases do; support scripts grep logs for it.
ConnectionTestResult tryPing(const connection::DataSourceValues&) {
    driver::logPrint(driver::LOG_INFO,
                         "TryPing : this build has no network layer to test a connection with");
    return ConnectionTestResult::NotAvailable;
}

}  // namespace plexor::setup
