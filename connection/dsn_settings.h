#pragma once
// Reading a data source into a connection's settings, for a connect.
#include <string>

#include "connection/connection_keys.h"
#include "driver/handles.h"

namespace plexor::connection {

// Reads the keys data source dsn has into conn's settings and adds them to
// given; false after telling the user about a value that cannot be used.
// Whether required keys are missing is for the caller to say: the connection
// string may supply them.
bool readDataSource(driver::Connection& conn, const std::string& dsn, GivenKeys& given);

// Takes the DSN name from a connection or attribute string (first "DSN" pair)
// as the current DSN; empty when it has none.
void setCurrentDSN(const char* text);

}  // namespace plexor::connection
