#pragma once
// SQLSetConnectAttr, where the current catalog (the session's database) needs
// the server: on an open connection it is changed by a USE there. Every other
// attribute is the core's (driver/attributes.h).
#include <sql.h>

#include "driver/handles.h"

namespace plexor::catalog {

// value is wide text when wide; length counts bytes or is SQL_NTS.
SQLRETURN setConnectionAttribute(driver::Connection& conn, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER length, bool wide);

}  // namespace plexor::catalog
