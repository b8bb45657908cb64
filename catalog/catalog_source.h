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
// Keys come from the metadata calls only; the listing commands have none (no
// rows). With auto still looking, the first listing command decides first.
struct KeysArgs {
    NameArg catalog, schema, table;                      // SQLPrimaryKeys; SQLForeignKeys' primary key table
    NameArg foreignCatalog, foreignSchema, foreignTable;  // SQLForeignKeys only
};
SQLRETURN primaryKeysFromSource(driver::Statement& stmt, const KeysArgs& args);
SQLRETURN foreignKeysFromSource(driver::Statement& stmt, const KeysArgs& args);

// SQLGetTypeInfo: the type catalogue's rows. From the metadata calls, only
// those of the types the server's GetTypeInfo lists: the server says which
// types it has, the catalogue describes them (HiveServer2's own rows are poor
// for ODBC: java.sql.Types codes where ODBC has none of its own, no column
// size for character, binary and date types, no literal quotes or create
// parameters), and a type the catalogue does not know is left out. A server
// that does not answer GetTypeInfo, and auto before its first catalog call
// found the source, get the whole catalogue: the call sends nothing to decide.
SQLRETURN typeInfoFromSource(driver::Statement& stmt, SQLSMALLINT dataType);

// SQLProcedures: the server's functions (GetFunctions) from the metadata
// calls, PROCEDURE_TYPE SQL_PT_FUNCTION; the listing commands have none (no
// rows). With auto still looking, the first listing command decides first.
struct ProceduresArgs {
    NameArg catalog, schema, procedure;  // patterns, or identifiers when metadataId is set
    bool metadataId = false;
};
SQLRETURN proceduresFromSource(driver::Statement& stmt, const ProceduresArgs& args);

}  // namespace plexor::catalog
