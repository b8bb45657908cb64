#include "connection/connection_record.h"

#include "connection/session.h"
#include "driver/text.h"

namespace plexor::connection {

SQLRETURN newStatement(driver::Connection& conn, SQLHSTMT* out) {
    // A connection that never connected has no data warehouse name yet; its
    // statements report an empty one.
    return driver::allocStatement(conn, conn.settings.dwName != nullptr ? conn.settings.dwName : "", out);
}

SQLRETURN disconnect(driver::Connection& conn) {
    // The Driver Manager lets SQLDisconnect through while a statement executes asynchronously.
    if (driver::refuseWhileExecuting(conn)) return SQL_ERROR;
    driver::wipeAndFreeText(&conn.settings.server);
    driver::wipeAndFreeText(&conn.settings.uid);
    driver::wipeAndFreeText(&conn.settings.pwd);
    driver::freeStatements(conn);
    if (conn.session) closeSession(conn);
    return SQL_SUCCESS;
}

}  // namespace plexor::connection
