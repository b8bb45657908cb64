#include "connection/connection_record.h"

#include "connection/connection_keys.h"
#include "connection/reply_reader.h"
#include "connection/session.h"
#include "connection/settings.h"
#include "driver/text.h"

namespace plexor::driver {

ODBCConn::ODBCConn() : props(*new connection::ConnectionSettings) {}

ODBCConn::~ODBCConn() {
    connection::resetSettings(props);
    delete &props;
}

}  // namespace plexor::driver

namespace plexor::connection {

SQLRETURN newStatement(driver::ODBCConn& conn, SQLHSTMT* out) {
    // A connection that never connected has no data warehouse name yet; its
    // statements report an empty one.
    return driver::allocStatement(conn, conn.props.dwName != nullptr ? conn.props.dwName : "", out);
}

SQLRETURN disconnect(driver::ODBCConn& conn) {
    driver::wipeAndFreeText(&conn.props.server);
    driver::wipeAndFreeText(&conn.props.uid);
    driver::wipeAndFreeText(&conn.props.pwd);
    driver::freeStatements(conn);
    if (conn.client != nullptr) closeSession(conn);
    return SQL_SUCCESS;
}

}  // namespace plexor::connection
