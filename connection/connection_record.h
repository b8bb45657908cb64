#pragma once
// The connection layer's part of the connection record: a new statement
// and a disconnect, which forgets the login and closes the session.
#include <sql.h>

#include "driver/handles.h"

namespace plexor::connection {

// SQLAllocHandle's body for a statement: a new statement on conn, which
// carries the connection's data warehouse name.
SQLRETURN newStatement(driver::Connection& conn, SQLHSTMT* out);

// SQLDisconnect's body: frees the connection's statements, forgets where it
// went and who logged in (the other settings stay for the next connect) and
// closes the session (closeSession). HY010 while a statement executes
// asynchronously.
SQLRETURN disconnect(driver::Connection& conn);

}  // namespace plexor::connection
