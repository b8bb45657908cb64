#pragma once
// A connect that fails tells the user in a message box and, since most
// applications never see our message boxes, leaves the same text on the
// connection as a diagnostic record (08001; HYT00 when the login timeout
// passed, 28000 when the server refused the login).
#include "connection/connection_keys.h"
#include "driver/handles.h"

namespace plexor::connection {

void reportConnectFailure(driver::Connection& conn, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Stores a key's value from a string or a data source into conn's settings.
// False for a value the key cannot take, after telling the user which (HY024).
bool storeOrReport(driver::Connection& conn, const KeyRule& rule, const char* text);
// The same for a family's key (SSP_<name>, HTTPHEADER.<name>).
bool storeOrReport(driver::Connection& conn, const FamilyKey& key, const std::string& value);

}  // namespace plexor::connection
