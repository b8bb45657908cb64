#pragma once
// The Hive type a SQLite column declaration stands for.
#include <optional>
#include <string>

#include "result_table.h"

namespace testserver {

// "INT", "decimal(10, 2)", "VARCHAR(20)", "ARRAY<INT>" (quotes allowed, case
// ignored) give the column type with its qualifiers; nullopt when Hive has no
// such type, so the column is typed from its values instead. The name is left empty.
std::optional<ResultColumn> hiveTypeFromDeclaration(const std::string& declared);

}  // namespace testserver
