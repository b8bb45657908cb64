// Connect in plexor_setup.dll, the Windows setup library that links no
// network layer (the driver, plexorodbc.dll, tests with setup/connection_test.cpp):
// no session can be opened, and the dialog says so instead of claiming a
// connection.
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
