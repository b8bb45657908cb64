#pragma once
// The TCLIService metadata calls (GetTables, GetColumns, ...), answered from
// the SQLite schema with the columns and pattern rules HiveServer2 gives them:
// no catalog (TABLE_CAT empty), one schema "default" holding SQLite's tables
// and views, JDBC patterns ('%', '_', '\' escapes; null matches everything)
// compared without regard to ASCII case.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "result_table.h"

namespace testserver {

using Pattern = std::optional<std::string>;

ResultTable catalogsAnswer();
ResultTable schemasAnswer(sqlite3* db, const Pattern& schema);
ResultTable tableTypesAnswer();
// tableTypes: the types asked for (TABLE, VIEW); empty: every type.
ResultTable tablesAnswer(sqlite3* db, const Pattern& schema, const Pattern& table,
                         const std::vector<std::string>& tableTypes);
ResultTable columnsAnswer(sqlite3* db, const Pattern& schema, const Pattern& table, const Pattern& column);
// Names, not patterns (an empty one: any table).
ResultTable primaryKeysAnswer(sqlite3* db, const Pattern& schema, const std::string& table);
// Hive's own type list, in its layout.
ResultTable typeInfoAnswer();
// SQLite's built-in scalar functions whose names match the pattern, in Hive's layout.
ResultTable functionsAnswer(sqlite3* db, const Pattern& function);
ResultTable crossReferenceAnswer(sqlite3* db, const Pattern& parentTable, const Pattern& foreignTable);

}  // namespace testserver
