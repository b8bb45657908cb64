#pragma once
// The Hive type a SQLite column declaration stands for.
#include <optional>
#include <string>

#include "result_table.h"

namespace testserver {

// "INT", "decimal(10, 2)", "VARCHAR(20)", "ARRAY<INT>" (quotes allowed, case
// ignored) give the column type with its qualifiers; nullopt when Hive has no
// such type, or its qualifiers are out of Hive's range, so the column is typed
// from its values instead. The name is left empty.
std::optional<ResultColumn> hiveTypeFromDeclaration(const std::string& declared);

// The server's own name for the same declaration, as "desc" answers it:
// "INTEGER" is "int", "DECIMAL(10, 2)" is "decimal(10,2)", "DATETIME" is
// "timestamp", "ARRAY<INT>" is "array<int>", "VOID" is "void"; a type Hive does not know is "string".
std::string hiveTypeName(const std::string& declared);

}  // namespace testserver
