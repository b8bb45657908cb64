#pragma once
// What the driver tells an application about itself and the server
// (SQLGetInfo).
#include <sql.h>

#include "driver/handles.h"

namespace plexor::catalog {

// Answers one InfoType from the table (the server, data source and user from
// the connection's settings); an InfoType without an answer fails with HY096.
// Numbers also set the length; a text cut to fit is 01004 with its full
// length. wide: the answer goes out as wide text and lengths count bytes.
SQLRETURN getDriverInfo(driver::Connection& conn, SQLUSMALLINT infoType, SQLPOINTER value,
                        SQLSMALLINT bufferLength, SQLSMALLINT* lengthPtr, bool wide);

}  // namespace plexor::catalog
