#pragma once
// SQLTables: every kind of source the server keeps tables in, listed through
// its own listing commands.
#include <sql.h>

#include <string>

#include "catalog/catalog_results.h"

namespace plexor::catalog {

struct TablesArgs {
    NameArg catalog;  // patterns, or identifiers when metadataId is set
    NameArg schema;
    NameArg table;
    NameArg type;  // a list of table types
    SQLSMALLINT lengths[4] = {};
    bool metadataId = false;
};

// Builds the answer the arguments choose into out. The enumerations of all
// catalogs, all schemas and all table types answer their lists. Otherwise the
// rows come from the listing of every source kind (catalog or schema null, or
// a schema pattern), "show tables" (schema "%"), one data source (a schema
// name without '.') or one namespace, and only the rows the arguments match
// are kept. True, or false when a single answer failed or every source kind did.
bool answerTables(const CatalogCommandRunner& run, const std::string& warehouse, const TablesArgs& args,
                  CatalogTable& out);

// Answers on the statement; run carries the listing commands.
SQLRETURN catalogTables(driver::Statement& stmt, const TablesArgs& args, const CatalogCommandRunner& run);

}  // namespace plexor::catalog
