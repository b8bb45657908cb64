#pragma once
// The server's own listing commands ("show datasources", "show tables in NS",
// "desc TABLE", ...), answered from the catalog description file and from the
// SQLite schema.
#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "result_table.h"

namespace testserver {

// A listing command that must fail: the operation ends in ERROR with this text.
struct ListingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Catalog;

// True when statement (comment lines already removed, surrounding blanks
// trimmed) is a listing command; then table holds the answer. Throws
// ListingError for a command the catalog marks as failing.
bool answerListingCommand(const std::string& statement, const Catalog& catalog, sqlite3* db,
                          ResultTable& table);

}  // namespace testserver
