#pragma once
// The bodies of the connect functions. The exports check the handle, empty
// its diagnostics and call these.
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "driver/handles.h"

namespace plexor::connection {

// inLength and outMax count bytes; inLength may be SQL_NTS.
SQLRETURN driverConnect(driver::Connection& conn, SQLHWND window, const char* in, int inLength, char* out,
                        int outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion);

// The wide form: counts in characters.
SQLRETURN driverConnectW(driver::Connection& conn, SQLHWND window, const SQLWCHAR* in, int inLength,
                         SQLWCHAR* out, int outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion);

// SQLConnect(W): data source dsn, its user and password replaced by those
// given unless they are empty.
SQLRETURN connectByName(driver::Connection& conn, const std::string& dsn, const std::string& user,
                        const std::string& password);

}  // namespace plexor::connection
