#pragma once
// The result schema: the server's column types as ODBC column descriptions.
#include "driver/handles.h"
#include "driver/server_types.h"
#include "statement/result_set.h"

namespace plexor::statement {

using driver::kNoOdbcType;

// Sets the type, sizes and type name of column for a server type with its
// qualifiers; lengths stand in for those the type does not carry.
void applyServerType(int typeId, const driver::TypeQualifiers& qualifiers,
                         const driver::DefaultLengths& lengths, ColumnRecord& column);

// Asks the server for the schema of rs's operation and appends one column
// description per result column; false on failure (with a diagnostic on the
// statement).
bool retrieveSchema(driver::Statement& stmt, ResultSet& rs);

}  // namespace plexor::statement
