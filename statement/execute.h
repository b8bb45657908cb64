#pragma once
// Running statement text on the server: the identifier rewriting, the
// execution with its wait, and the operation calls around it.
#include <sql.h>

#include "driver/handles.h"
#include "statement/result_set.h"

// Copies text (length characters, or up to the terminator when length <= 0)
// into a new NUL-terminated text that the caller frees with delete[],
// splitting back-quoted qualified names into one quoted part per name. A null
// text gives an empty copy. Returns 0.
int ProcessStmtForParams(const SQLWCHAR* text, int length, SQLWCHAR** out);

// Executes the statement's text, waits for the operation to end, reads the
// result schema and attaches the new result (without rows). On failure the
// previous result stays attached. SQL_SUCCESS or SQL_ERROR.
SQLRETURN _SQLExecStmtFromReq(ODBCStmt& stmt);

// Closes the result's server operation, if it is still open. Never throws.
void ODBCCloseOperation(ODBCResultSet& rs);

// Asks the server to cancel the statement's own operation: the one being
// waited for, else that of its attached result.
SQLRETURN ODBCCancelStatement(ODBCStmt& stmt);
