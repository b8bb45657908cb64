#pragma once
// SQLTables: every kind of source the server keeps tables in, listed through
// its own listing commands.
#include <sql.h>

#include <functional>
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

// The lists ODBC defines for SQLTables: all catalogs ("%", "", ""), all
// schemas ("", "%", "") and all table types ("", "", "", "%").
enum class TablesEnumeration { None, Catalogs, Schemas, TableTypes };
TablesEnumeration enumerationOf(const TablesArgs& args);

// Keeps the rows of out whose catalog, schema, table and type the arguments
// match (TABLE_TYPE put in upper case first).
void keepMatchingTables(const TablesArgs& args, CatalogTable& out);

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
// The same with the rows answer builds (false: the call fails with what it posted).
using TablesAnswer = std::function<bool(CatalogTable& out)>;
SQLRETURN answerTablesCall(driver::Statement& stmt, const TablesArgs& args, const TablesAnswer& answer);

}  // namespace plexor::catalog
