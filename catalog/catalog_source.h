#pragma once
// Where the catalog functions read the catalog (CATALOGSOURCE): the data
// server's own listing commands, or the TCLIService metadata calls every
// HiveServer2 server answers (GetTables, GetColumns, ...). Both give the same
// layouts, type catalogue, filters and order. With auto, the first catalog
// call of a session tries the listing commands; when the server refuses the
// first one as an unknown statement, the session uses the metadata calls.
#include <sql.h>

#include "catalog/columns.h"
#include "catalog/tables.h"

namespace plexor::catalog {

// Whether a server's failure says it does not know the statement (a parse or
// syntax error under 42000), as HiveServer2, Spark and Impala answer a
// listing command they do not have.
bool refusedAsUnknownStatement(const driver::DiagRecord& record);

// SQLTables, SQLColumns, SQLPrimaryKeys and SQLForeignKeys from the source the
// connection uses.
SQLRETURN tablesFromSource(driver::Statement& stmt, const TablesArgs& args);
SQLRETURN columnsFromSource(driver::Statement& stmt, const ColumnsArgs& args);
// Keys come from the metadata calls only; the listing commands have none (no rows).
struct KeysArgs {
    NameArg catalog, schema, table;                      // SQLPrimaryKeys; SQLForeignKeys' primary key table
    NameArg foreignCatalog, foreignSchema, foreignTable;  // SQLForeignKeys only
};
SQLRETURN primaryKeysFromSource(driver::Statement& stmt, const KeysArgs& args);
SQLRETURN foreignKeysFromSource(driver::Statement& stmt, const KeysArgs& args);

}  // namespace plexor::catalog
