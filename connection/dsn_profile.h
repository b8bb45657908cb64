#pragma once
// Data sources in the ODBC profile ("ODBC.INI"), read and written through the
// installer library's profile functions. Needs no connection record and no
// protocol: the setup library is built from it alone (see dsn_settings.h for
// reading a data source into a connection).
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "connection/connection_keys.h"

namespace plexor::connection {

constexpr const char* kDriverName = "Korvane Plexor";

// Leaves an error for the installer's caller (SQLInstallerError) and logs it.
void postInstallerError(int code, const char* message);

// The names of data source dsn's keys, as written.
std::vector<std::string> profileKeys(const std::string& dsn);

// Whether data source dsn has a non-empty value for key.
bool profileHasValue(const std::string& dsn, const char* key);

// The value of data source dsn's key; false when it has none (or an empty one).
bool readProfileValue(const std::string& dsn, const char* key, std::string& value);

// A protected value this user's key cannot open: another user's key, another
// machine's, or a damaged value. It is never sent as it stands.
struct UnreadableSecret : std::runtime_error {
    UnreadableSecret() : std::runtime_error("the stored value cannot be opened with this user's key") {}
};

// The password a stored value holds; a value without the protected prefix is
// used as it stands (written by another tool). Throws UnreadableSecret for one
// that cannot be opened, std::runtime_error when the key file must not be used
// (see platform/protect.h).
std::string storedPassword(const std::string& stored);

// Whether name is in the list of data sources ("ODBC Data Sources").
bool dataSourceListed(const std::string& name);

// The DSN being connected or configured, for the setup dialogs. A connect
// never reads its settings through it: each one names its own DSN, so
// connects on two threads cannot see each other's data sources.
std::string currentDSN();
void assignCurrentDSN(const std::string& name);
// The data source a configuration edits: name when it is listed already,
// else none (saving then lists it and renames nothing).
void editDataSource(const std::string& name);

// What the configuration dialog edits: a data source's name and the text of
// each of its keys.
struct DataSourceValues {
    std::string name;
    std::array<std::string, kConnectionKeyCount> values;
    std::string& operator[](ConnectionKey key) { return values[size_t(key)]; }
    const std::string& operator[](ConnectionKey key) const { return values[size_t(key)]; }
};

// Writes a data source (secrets protected; keys at their defaults left out)
// and registers it as loading the driver registered as driver; a rename of
// currentDSN removes the old one. currentDSN becomes source.name.
void saveDataSource(const DataSourceValues& source, const char* driver);

// Deletes currentDSN and its registration; true when both writes succeeded.
bool removeDataSource();

// The values the configuration dialog starts from for data source dsn.
DataSourceValues readDataSourceValues(const std::string& dsn);

}  // namespace plexor::connection
