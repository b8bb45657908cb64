#pragma once
// Reading a data source into a connection's settings, for a connect.
#include <string>
#include <vector>

#include "connection/connection_keys.h"
#include "driver/handles.h"

namespace plexor::connection {

// Reads the keys data source dsn has into conn's settings and adds them to
// given; false after telling the user about a value that cannot be used.
// Whether required keys are missing is for the caller to say: the connection
// string may supply them. Secrets stored protected under another user's key
// (or damaged) are left out of the settings and listed in unreadable.
bool readDataSource(driver::Connection& conn, const std::string& dsn, GivenKeys& given,
                    std::vector<ConnectionKey>& unreadable);

// True after telling the user (28000) that a secret of data source dsn could
// not be read and the connection string did not give it either: such a
// connect must fail before it reaches the server.
bool refuseUnreadableSecrets(driver::Connection& conn, const std::string& dsn,
                             const std::vector<ConnectionKey>& unreadable, const GivenKeys& given);

// Takes the DSN name from a connection or attribute string (first "DSN" pair)
// as the current DSN; empty when it has none.
void setCurrentDSN(const char* text);

}  // namespace plexor::connection
