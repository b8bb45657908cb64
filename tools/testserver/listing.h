#pragma once
// The server's own listing commands ("show datasources", "show tables in NS",
// "desc TABLE", ...), answered from the catalog description file and from the
// SQLite schema.
#include <sqlite3.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "result_table.h"
#include "server_options.h"

namespace testserver {

// A listing command that must fail: the operation ends in ERROR with this text.
struct ListingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Catalog;

// Runs a query with bound text parameters; calls onRow for each row. Throws
// ListingError when SQLite cannot run it.
void querySqlite(sqlite3* db, const char* sql, const std::vector<std::string>& parameters,
                 const std::function<void(sqlite3_stmt*)>& onRow);
// A column's text; empty for NULL.
std::string columnText(sqlite3_stmt* statement, int column);

// True when statement (comment lines already removed, surrounding blanks
// trimmed) is a listing command; then table holds the answer. Throws
// ListingError for a command the catalog marks as failing.
// Under Dialect::HiveServer2 only USE is a listing command.
bool answerListingCommand(const std::string& statement, const Catalog& catalog, sqlite3* db, Dialect dialect,
                          ResultTable& table);

}  // namespace testserver
