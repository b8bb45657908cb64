#include "metadata_calls.h"

#include <algorithm>

#include "hive_types.h"
#include "listing.h"

namespace testserver {
namespace {

using Type = hive::TTypeId::type;

// SQLite's own tables and views, with "default" as their schema; ?1 is the
// schema pattern, ?2 the table pattern.
constexpr const char* kUserTables =
    "FROM sqlite_schema m WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
    " AND 'default' LIKE ?1 ESCAPE '\\' AND m.name LIKE ?2 ESCAPE '\\'";

// The order of the list is the order of the result's columns. Nothing here ties rows to it, so a
// column added or moved in one of the lists below needs the same change in the row that is pushed.
ResultTable columnsOf(std::initializer_list<std::pair<const char*, Type>> columns) {
    ResultTable table;
    for (const auto& [name, type] : columns) table.columns.push_back({name, type});
    return table;
}

constexpr Type kString = hive::TTypeId::STRING_TYPE;
constexpr Type kInt = hive::TTypeId::INT_TYPE;
constexpr Type kSmallInt = hive::TTypeId::SMALLINT_TYPE;

// An absent pattern has to become "%", because LIKE against NULL yields NULL and would drop the
// row. An empty pattern is kept as it is and matches only an empty name.
std::string patternOrAll(const Pattern& pattern) { return pattern ? *pattern : "%"; }

// The java.sql.Types code HiveServer2 reports as DATA_TYPE.
int jdbcType(Type type) {
    // kHiveTypes repeats these codes for the types both know, so a code changed here must change
    // there too, or type info and column listings would disagree about the same type.
    switch (type) {
        case hive::TTypeId::BOOLEAN_TYPE: return 16;
        case hive::TTypeId::TINYINT_TYPE: return -6;
        case hive::TTypeId::SMALLINT_TYPE: return 5;
        case hive::TTypeId::INT_TYPE: return 4;
        case hive::TTypeId::BIGINT_TYPE: return -5;
        case hive::TTypeId::FLOAT_TYPE: return 6;
        case hive::TTypeId::DOUBLE_TYPE: return 8;
        case hive::TTypeId::DECIMAL_TYPE: return 3;
        case hive::TTypeId::VARCHAR_TYPE: return 12;
        case hive::TTypeId::CHAR_TYPE: return 1;
        case hive::TTypeId::DATE_TYPE: return 91;
        case hive::TTypeId::TIMESTAMP_TYPE: return 93;
        case hive::TTypeId::BINARY_TYPE: return -2;
        case hive::TTypeId::ARRAY_TYPE: return 2003;
        case hive::TTypeId::MAP_TYPE: return 2000;
        case hive::TTypeId::STRUCT_TYPE: return 2002;
        case hive::TTypeId::NULL_TYPE: return 0;
        default: return 12;  // STRING and the rest: VARCHAR
    }
}

// Strings and integers both enter a cell as text, so number(-5) stores "-5". What a client should
// take the value for comes from the column type given to columnsOf.
Cell text(std::string value) { return Cell(std::move(value)); }
Cell number(int value) { return Cell(std::to_string(value)); }

// Whether the name matches the pattern, by SQLite's LIKE.
bool likeMatches(sqlite3* db, const std::string& name, const Pattern& pattern) {
    // The query has no table and yields one row, 1 or 0. For the name "substr" the patterns "sub%"
    // and "SUB%" both give 1, while "sub" gives 0, since a pattern must cover the whole name.
    // Binding both values keeps quotes in them from ending the SQL text.
    bool matches = false;
    querySqlite(db, "SELECT ?1 LIKE ?2 ESCAPE '\\'", {name, patternOrAll(pattern)},
                [&](sqlite3_stmt* row) { matches = sqlite3_column_int(row, 0) != 0; });
    return matches;
}

// Whether the one schema matches the pattern.
bool schemaMatches(sqlite3* db, const Pattern& schema) { return likeMatches(db, "default", schema); }

constexpr Type kBoolean = hive::TTypeId::BOOLEAN_TYPE;

// Hive's types as its GetTypeInfo lists them: name, java.sql.Types code,
// maximum precision (0: none), and whether it is numeric and primitive.
struct HiveTypeRow {
    const char* name;
    // A java.sql.Types code, on the same scale as the function jdbcType returns.
    int jdbcType;
    int precision;
    // Decides two cells of the type's row: a numeric type gets radix 10 and UNSIGNED_ATTRIBUTE
    // false, another type gets an empty radix and true.
    bool numeric;
    // Decides SEARCHABLE: 3 (usable in any WHERE condition) for a primitive type, 0 (not usable)
    // for a nested or user-defined one.
    bool primitive;
};

// Rows are answered in this order. The table carries its own codes because it lists types the
// switch in jdbcType has no case for: INTERVAL_DAY_TIME is 1111 (OTHER) here, where the switch
// would fall back to 12.
const HiveTypeRow kHiveTypes[] = {
    {"VOID", 0, 0, false, true},
    {"BOOLEAN", 16, 0, false, true},
    {"TINYINT", -6, 3, true, true},
    {"SMALLINT", 5, 5, true, true},
    {"INT", 4, 10, true, true},
    {"BIGINT", -5, 19, true, true},
    {"FLOAT", 6, 7, true, true},
    {"DOUBLE", 8, 15, true, true},
    {"STRING", 12, 0, false, true},
    {"CHAR", 1, 0, false, true},
    {"VARCHAR", 12, 0, false, true},
    {"DATE", 91, 0, false, true},
    {"TIMESTAMP", 93, 0, false, true},
    {"TIMESTAMP WITH LOCAL TIME ZONE", 1111, 0, false, true},
    {"INTERVAL_YEAR_MONTH", 1111, 0, false, true},
    {"INTERVAL_DAY_TIME", 1111, 0, false, true},
    {"BINARY", -2, 0, false, true},
    {"DECIMAL", 3, 38, true, true},
    {"ARRAY", 2003, 0, false, false},
    {"MAP", 2000, 0, false, false},
    {"STRUCT", 2002, 0, false, false},
    {"UNIONTYPE", 1111, 0, false, false},
    {"USER_DEFINED", 1111, 0, false, false},
};

// Booleans are written as the words "true" and "false", not as 1 and 0.
Cell flag(bool value) { return text(value ? "true" : "false"); }
// The caller says whether there is a value, as no number is reserved for "none". For the precision
// of STRING, 0 with present false gives an empty cell, whereas the scales are written with
// number(0) and stay a real 0.
Cell numberOrNull(int value, bool present) { return present ? number(value) : Cell(); }

// SQLite's built-in scalar functions this server answers GetFunctions with.
const char* const kFunctions[] = {"abs",   "coalesce", "ifnull", "instr",  "length",  "lower",
                                  "ltrim", "max",      "min",    "nullif", "replace", "round",
                                  "rtrim", "substr",   "trim",   "typeof", "upper"};

}  // namespace

ResultTable typeInfoAnswer() {
    // Eighteen columns, and the row pushed below has eighteen cells in the same order.
    ResultTable answer = columnsOf({{"TYPE_NAME", kString},
                                    {"DATA_TYPE", kInt},
                                    {"PRECISION", kInt},
                                    {"LITERAL_PREFIX", kString},
                                    {"LITERAL_SUFFIX", kString},
                                    {"CREATE_PARAMS", kString},
                                    {"NULLABLE", kSmallInt},
                                    {"CASE_SENSITIVE", kBoolean},
                                    {"SEARCHABLE", kSmallInt},
                                    {"UNSIGNED_ATTRIBUTE", kBoolean},
                                    {"FIXED_PREC_SCALE", kBoolean},
                                    {"AUTO_INCREMENT", kBoolean},
                                    {"LOCAL_TYPE_NAME", kString},
                                    {"MINIMUM_SCALE", kSmallInt},
                                    {"MAXIMUM_SCALE", kSmallInt},
                                    {"SQL_DATA_TYPE", kInt},
                                    {"SQL_DATETIME_SUB", kInt},
                                    {"NUM_PREC_RADIX", kInt}});
    for (const HiveTypeRow& type : kHiveTypes) {
        // For INT this gives code 4, precision 10, SEARCHABLE 3, UNSIGNED_ATTRIBUTE false and
        // radix 10. For ARRAY it gives code 2003, an empty precision, SEARCHABLE 0, true and an
        // empty radix. NULLABLE is 1 for every type, the JDBC code for a type that allows nulls.
        // The name is wrapped in std::string so that its characters are compared with "STRING" and
        // not two pointers.
        answer.rows.push_back({text(type.name), number(type.jdbcType),
                               numberOrNull(type.precision, type.precision > 0), Cell(), Cell(), Cell(),
                               number(1), flag(std::string(type.name) == "STRING"),
                               number(type.primitive ? 3 : 0), flag(!type.numeric), flag(false), flag(false),
                               Cell(), number(0), number(0), Cell(), Cell(), numberOrNull(10, type.numeric)});
    }
    return answer;
}

ResultTable functionsAnswer(sqlite3* db, const Pattern& function) {
    ResultTable answer = columnsOf({{"FUNCTION_CAT", kString},
                                    {"FUNCTION_SCHEM", kString},
                                    {"FUNCTION_NAME", kString},
                                    {"REMARKS", kString},
                                    {"FUNCTION_TYPE", kInt},
                                    {"SPECIFIC_NAME", kString}});
    // Each name costs one small query, which keeps the matching rules the same as for tables. Rows
    // follow the order of kFunctions, which is alphabetical, so a new function belongs in its
    // sorted place.
    for (const char* name : kFunctions) {
        // FUNCTION_TYPE 1: java.sql.DatabaseMetaData.functionNoTable.
        if (likeMatches(db, name, function))
            answer.rows.push_back({Cell(), Cell(), text(name), text(""), number(1), text(name)});
    }
    return answer;
}

// The column is described but no row is added: a client reads a well-formed, empty list of
// catalogs.
ResultTable catalogsAnswer() { return columnsOf({{"TABLE_CAT", kString}}); }

ResultTable schemasAnswer(sqlite3* db, const Pattern& schema) {
    ResultTable table = columnsOf({{"TABLE_SCHEM", kString}, {"TABLE_CATALOG", kString}});
    // At most one row: a pattern such as "def%" or an absent one finds "default", any pattern that
    // does not match it leaves the answer empty.
    if (schemaMatches(db, schema)) table.rows.push_back({text("default"), text("")});
    return table;
}

ResultTable tableTypesAnswer() {
    ResultTable table = columnsOf({{"TABLE_TYPE", kString}});
    // These spellings must equal what upper(m.type) produces in tablesAnswer, because a client may
    // send them back there as its filter.
    for (const char* type : {"TABLE", "VIEW"}) table.rows.push_back({text(type)});
    return table;
}

ResultTable tablesAnswer(sqlite3* db, const Pattern& schema, const Pattern& table,
                         const std::vector<std::string>& tableTypes) {
    ResultTable answer = columnsOf({{"TABLE_CAT", kString},
                                    {"TABLE_SCHEM", kString},
                                    {"TABLE_NAME", kString},
                                    {"TABLE_TYPE", kString},
                                    {"REMARKS", kString},
                                    {"TYPE_CAT", kString},
                                    {"TYPE_SCHEM", kString},
                                    {"TYPE_NAME", kString},
                                    {"SELF_REFERENCING_COL_NAME", kString},
                                    {"REF_GENERATION", kString}});
    // kUserTables already holds ?1 and ?2, so the schema pattern must be bound first and the table
    // pattern second. The sort is by position: type, then name, which puts all tables before the
    // views. A schema pattern that does not match "default" makes the WHERE clause false for every
    // row.
    const std::string sql = std::string("SELECT m.name, upper(m.type) ") + kUserTables + " ORDER BY 2, 1";
    querySqlite(db, sql.c_str(), {patternOrAll(schema), patternOrAll(table)}, [&](sqlite3_stmt* row) {
        const std::string type = columnText(row, 1);
        // An empty list means no filter. Otherwise the comparison is exact, so "VIEW" selects
        // views and "view" selects nothing. The return leaves only the callback, which skips this
        // one row and lets the query go on.
        if (!tableTypes.empty() && std::find(tableTypes.begin(), tableTypes.end(), type) == tableTypes.end())
            return;
        answer.rows.push_back({text(""), text("default"), text(columnText(row, 0)), text(type), text(""),
                               Cell(), Cell(), Cell(), Cell(), Cell()});
    });
    return answer;
}

ResultTable columnsAnswer(sqlite3* db, const Pattern& schema, const Pattern& table, const Pattern& column) {
    ResultTable answer = columnsOf({{"TABLE_CAT", kString},
                                    {"TABLE_SCHEM", kString},
                                    {"TABLE_NAME", kString},
                                    {"COLUMN_NAME", kString},
                                    {"DATA_TYPE", kInt},
                                    {"TYPE_NAME", kString},
                                    {"COLUMN_SIZE", kInt},
                                    {"BUFFER_LENGTH", hive::TTypeId::TINYINT_TYPE},
                                    {"DECIMAL_DIGITS", kInt},
                                    {"NUM_PREC_RADIX", kInt},
                                    {"NULLABLE", kInt},
                                    {"REMARKS", kString},
                                    {"COLUMN_DEF", kString},
                                    {"SQL_DATA_TYPE", kInt},
                                    {"SQL_DATETIME_SUB", kInt},
                                    {"CHAR_OCTET_LENGTH", kInt},
                                    {"ORDINAL_POSITION", kInt},
                                    {"IS_NULLABLE", kString},
                                    {"SCOPE_CATALOG", kString},
                                    {"SCOPE_SCHEMA", kString},
                                    {"SCOPE_TABLE", kString},
                                    {"SOURCE_DATA_TYPE", kSmallInt},
                                    {"IS_AUTO_INCREMENT", kString}});
    querySqlite(db,
                (std::string("SELECT t.name, p.name, p.type, p.cid, p.\"notnull\" FROM (SELECT m.name ") +
                 kUserTables + ") t JOIN pragma_table_info(t.name) p WHERE p.name LIKE ?3 ESCAPE '\\'" +
                 " ORDER BY 1, 4")
                    .c_str(),
                {patternOrAll(schema), patternOrAll(table), patternOrAll(column)}, [&](sqlite3_stmt* row) {
                    const std::string declared = columnText(row, 2);
                    // Empty when the declaration gives no Hive type; the column is then reported
                    // with the code of STRING, 12.
                    const std::optional<ResultColumn> type = hiveTypeFromDeclaration(declared);
                    const bool notNull = sqlite3_column_int(row, 4) != 0;
                    // The cells must follow the 23 columns above one by one. cid counts from 0 and
                    // ORDINAL_POSITION from 1, so the first column, cid 0, is reported as 1.
                    // Nullability appears twice and both cells come from notNull: a NOT NULL
                    // column gets NULLABLE 0 and IS_NULLABLE "NO", another one gets 1 and "YES".
                    answer.rows.push_back({text(""),
                                           text("default"),
                                           text(columnText(row, 0)),
                                           text(columnText(row, 1)),
                                           number(jdbcType(type ? type->type : kString)),
                                           text(hiveTypeName(declared)),
                                           Cell(),
                                           Cell(),
                                           Cell(),
                                           Cell(),
                                           number(notNull ? 0 : 1),
                                           text(""),
                                           Cell(),
                                           Cell(),
                                           Cell(),
                                           Cell(),
                                           number(sqlite3_column_int(row, 3) + 1),
                                           text(notNull ? "NO" : "YES"),
                                           Cell(),
                                           Cell(),
                                           Cell(),
                                           Cell(),
                                           text("NO")});
                });
    return answer;
}

ResultTable primaryKeysAnswer(sqlite3* db, const Pattern& schema, const std::string& table) {
    ResultTable answer = columnsOf({{"TABLE_CAT", kString},
                                    {"TABLE_SCHEM", kString},
                                    {"TABLE_NAME", kString},
                                    {"COLUMN_NAME", kString},
                                    {"KEY_SEQ", kInt},
                                    {"PK_NAME", kString}});
    // An absent schema is no restriction. One that does not match "default" ends here with the
    // columns and no rows.
    if (schema && !schemaMatches(db, schema)) return answer;
    // pk is 0 for a column outside the key and otherwise its place in the key, counted from 1.
    // PRIMARY KEY (b, a) therefore yields b with KEY_SEQ 1 and then a with 2, whatever order the
    // table declares them in. A table without a declared key gives no rows.
    querySqlite(db, "SELECT name, pk FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk", {table},
                [&](sqlite3_stmt* row) {
                    // TABLE_NAME and PK_NAME are built from the name the caller passed.
                    // crossReferenceAnswer forms its PK_NAME with the same "pk_" prefix, and the
                    // two must stay alike for a client to join them.
                    answer.rows.push_back({text(""), text("default"), text(table), text(columnText(row, 0)),
                                           number(sqlite3_column_int(row, 1)), text("pk_" + table)});
                });
    return answer;
}

ResultTable crossReferenceAnswer(sqlite3* db, const Pattern& parentTable, const Pattern& foreignTable) {
    ResultTable answer = columnsOf({{"PKTABLE_CAT", kString},
                                    {"PKTABLE_SCHEM", kString},
                                    {"PKTABLE_NAME", kString},
                                    {"PKCOLUMN_NAME", kString},
                                    {"FKTABLE_CAT", kString},
                                    {"FKTABLE_SCHEM", kString},
                                    {"FKTABLE_NAME", kString},
                                    {"FKCOLUMN_NAME", kString},
                                    {"KEQ_SEQ", kInt},  // Hive's own spelling
                                    {"UPDATE_RULE", kInt},
                                    {"DELETE_RULE", kInt},
                                    {"FK_NAME", kString},
                                    {"PK_NAME", kString},
                                    {"DEFERRABILITY", kInt}});
    // An absent name and an empty one both become '', which switches that side's condition off; a
    // given name is compared with =, so '%' and '_' have no special meaning. The sort is parent
    // table, child table, constraint id, position, which keeps the columns of a composite key
    // together and in order. seq counts from 0, hence the + 1.
    querySqlite(db,
                "SELECT f.\"table\", f.\"to\", m.name, f.\"from\", f.seq + 1, f.id FROM sqlite_schema m"
                " JOIN pragma_foreign_key_list(m.name) f WHERE m.type = 'table'"
                " AND (?1 = '' OR f.\"table\" = ?1) AND (?2 = '' OR m.name = ?2) ORDER BY 1, 3, 6, 5",
                {parentTable.value_or(""), foreignTable.value_or("")}, [&](sqlite3_stmt* row) {
                    // The id numbers the foreign keys within one child table, so the first of a
                    // table "orders" is named "fk_orders_0". Every column of a composite key
                    // shares the id and thus the name.
                    const std::string fkName = "fk_" + columnText(row, 2) + "_" + columnText(row, 5);
                    // The fixed codes are those of java.sql.DatabaseMetaData: 3 is
                    // importedKeyNoAction, for both rules, and 7 is importedKeyNotDeferrable.
                    answer.rows.push_back({text(""), text("default"), text(columnText(row, 0)),
                                           text(columnText(row, 1)), text(""), text("default"),
                                           text(columnText(row, 2)), text(columnText(row, 3)),
                                           number(sqlite3_column_int(row, 4)), number(3), number(3),
                                           text(fkName), text("pk_" + columnText(row, 0)), number(7)});
                });
    return answer;
}

}  // namespace testserver
