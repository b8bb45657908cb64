#pragma once
// The server's own listing commands ("show datasources", "show tables in NS",
// "desc TABLE", ...) and the REST endpoint lookup, answered from a catalog
// description file (JSON) and from the SQLite schema.
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "result_table.h"

namespace testserver {

// A listing command that must fail: the operation ends in ERROR with this text.
struct ListingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Catalog;  // parsed catalog description file

// Loads the file; throws std::runtime_error with a readable message on a bad file.
std::shared_ptr<const Catalog> loadCatalog(const std::string& path);
// An empty catalog, for a server started without --catalog.
std::shared_ptr<const Catalog> emptyCatalog();

// True when statement (comment lines already removed, surrounding blanks
// trimmed) is a listing command; then table holds the answer. Throws
// ListingError for a command the catalog marks as failing.
bool answerListingCommand(const std::string& statement, const Catalog& catalog, sqlite3* db,
                          ResultTable& table);

// The server's own name for an SQLite declared type, as "desc" answers it:
// "INTEGER" is "int", "DECIMAL(10, 2)" is "decimal(10,2)", "VARCHAR(20)" is
// "varchar(20)", "DATETIME" is "timestamp"; a type Hive does not know is "string".
std::string hiveTypeName(const std::string& declaredType);

struct RestOptions {
    std::string host = "127.0.0.1";
    int port = 0;             // 0 picks a free port
    std::string tlsCertFile;  // both set: HTTPS
    std::string tlsKeyFile;
    std::string user;  // the credentials the lookup accepts
    std::string password;
    // The address answered for a warehouse whose catalog entry leaves out its
    // host or port: normally the server's own Thrift listener.
    std::string thriftHost = "127.0.0.1";
    int thriftPort = 0;
};

// The REST endpoint lookup service on its own listener thread.
class RestLookupServer {
public:
    RestLookupServer(RestOptions options, std::shared_ptr<const Catalog> catalog);
    ~RestLookupServer();
    int start();  // returns the bound port
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testserver
