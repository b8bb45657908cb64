#pragma once
// ConfigDSN: adds, changes or removes a data source of this driver, through
// the configuration dialog when a window is given and one can be shown.
#include <map>
#include <string>

namespace plexor::setup {

// An installer attribute list: "KEY=value" entries, each ending in NUL, the
// list ending in an empty entry. Keys in upper case; the first of a key counts.
std::map<std::string, std::string> parseAttributeList(const char* attributes);

// The body of ConfigDSN and ConfigDSNW (text in UTF-8). False, with an
// installer error, when the request fails or the user cancels; an exception
// never leaves it (it is posted as ODBC_ERROR_GENERAL_ERR).
bool configDataSource(bool hasWindow, int request, const char* driver, const char* attributes);

}  // namespace plexor::setup
