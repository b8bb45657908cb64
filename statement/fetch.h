#pragma once
// Reading rows: blocks from the server, rowsets into the application.
#include <sql.h>

#include "driver/handles.h"
#include "statement/result_set.h"

// Fetches the next block of the statement's attached server result.
// keepRows false: the block becomes target's current block (SQLFetch).
// keepRows true: its rows are appended to target's rows as text cells, for a
// caller that reads a whole (small) answer, such as the catalog functions.
// Returns the number of rows in the block (0 at the end of the result), or -1
// with a diagnostic on the statement.
int fetchRecords(ODBCStmt& stmt, ODBCResultSet& target, bool keepRows);

// SQLFetch's body: the next rowset into the bound columns.
SQLRETURN _SQLFetch(ODBCStmt& stmt);
