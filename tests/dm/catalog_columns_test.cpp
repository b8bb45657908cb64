// SQLColumns, the key functions and the refused catalog functions through the
// Driver Manager against the test server.
#include <gmock/gmock.h>

#include <functional>

#include "catalog_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace catalogtest {
namespace {

const char* const kColumnsCatalog = R"json({
  "datasources": [
    {"name": "sales", "tables": [
      {"name": "orders", "columns": [
        ["order_id", "BIGINT"], ["amount", "decimal(10,2)", "order total"], ["customer", "STRING"], ["ordered_on", "DATE"],
        ["tags", "array<string>"], ["paid", "BOOLEAN"], ["shipped_at", "TIMESTAMP"], ["score", "DOUBLE"],
        ["qty", "short"], ["n", "INT"], ["small", "SMALLINT"], ["blob", "BINARY"]]},
      {"name": "x.y", "columns": [["dotted", "STRING"]]}]},
    {"name": "my_db", "tables": [{"name": "my_t", "columns": [["c", "long"]]}]},
    {"name": "odd source", "tables": [{"name": "t`; drop table x; --", "columns": [["a`b", "STRING"]]}]}
  ],
  "unityCatalogs": [{"name": "main", "namespaces": [{"name": "sales", "tables": [
    {"name": "deals", "columns": [["id", "INT"]]}]}]}],
  "hiveMetastores": [{"name": "hms_east", "databases": [{"name": "db1", "tables": [
    {"name": "t", "columns": [["east_col", "INT"]]}]}]}],
  "glueMetastores": [{"name": "glue_main", "databases": [{"name": "db1", "tables": [
    {"name": "t", "columns": [["glue_col", "varchar(20)"]]}]}]}]
})json";

// TABLE_CAT .. IS_NULLABLE of one column of sales.orders: its name, then
// DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS,
// NUM_PREC_RADIX, REMARKS, SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH
// and ORDINAL_POSITION.
std::vector<std::string> ordersColumn(std::vector<std::string> cells) {
    std::vector<std::string> row = {"default", "sales",  "orders", cells[0],  cells[1],  cells[2],
                                    cells[3],  cells[4], cells[5], cells[6],  "1",       cells[7],
                                    kNull,     cells[8], cells[9], cells[10], cells[11], "YES"};
    return row;
}

class CatalogColumns : public CatalogServerTest {
  protected:
    static void SetUpTestSuite() {
        CatalogServerTest::SetUpTestSuite();
        startServer(kColumnsCatalog);
    }

    SQLRETURN columns(const char* schema, const char* table, const char* column = nullptr) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        return SQLColumns(stmt, nullptr, 0, schema ? sqlText(schema) : nullptr, SQL_NTS, sqlText(table),
                          SQL_NTS, column ? sqlText(column) : nullptr, SQL_NTS);
    }
};

TEST_F(CatalogColumns, EveryColumnOfATableInOrderWithItsType) {
    ASSERT_EQ(columns("sales", "orders"), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_THAT(newCommands(), ElementsAre("desc `sales`.`orders`"));
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 18);
    const std::string N = kNull;
    EXPECT_THAT(
        fetchAll(stmt),
        ElementsAre(
            ordersColumn({"order_id", "-5", "BIGINT", "19", "8", "0", "10", N, "-5", N, N, "1"}),
            ordersColumn({"amount", "3", "DECIMAL", "10", "12", "2", "10", "order total", "3", N, N, "2"}),
            ordersColumn({"customer", "12", "STRING", "4096", "16384", N, N, N, "12", N, "16384", "3"}),
            ordersColumn({"ordered_on", "91", "DATE", "10", "6", N, N, N, "9", "1", N, "4"}),
            ordersColumn({"tags", "12", "ARRAY", "4096", "16384", N, N, N, "12", N, "16384", "5"}),
            ordersColumn({"paid", "-7", "BOOLEAN", "1", "1", N, N, N, "-7", N, N, "6"}),
            ordersColumn({"shipped_at", "93", "TIMESTAMP", "29", "16", "9", N, N, "9", "3", N, "7"}),
            ordersColumn({"score", "8", "DOUBLE", "53", "8", N, "2", N, "8", N, N, "8"}),
            ordersColumn({"qty", "5", "SMALLINT", "5", "2", "0", "10", N, "5", N, N, "9"}),
            ordersColumn({"n", "4", "INT", "10", "4", "0", "10", N, "4", N, N, "10"}),
            ordersColumn({"small", "5", "SMALLINT", "5", "2", "0", "10", N, "5", N, N, "11"}),
            ordersColumn({"blob", "-2", "BINARY", "4096", "4096", N, N, N, "-2", N, "4096", "12"})));
}

// SQLColumns and a result set describe a column alike.
TEST_F(CatalogColumns, ColumnsAreDescribedAsResultSetsDescribeThem) {
    ASSERT_EQ(columns(nullptr, "orders"), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    Rows described = fetchAll(stmt);
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM orders"), SQL_NTS), SQL_SUCCESS)
        << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
    ASSERT_EQ(static_cast<size_t>(count), described.size());
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR name[128] = "";
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(stmt, i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
                  SQL_SUCCESS);
        const std::vector<std::string>& row = described[i - 1];
        const std::string column = reinterpret_cast<char*>(name);
        EXPECT_EQ(row[3], column);
        EXPECT_EQ(row[4], std::to_string(type)) << column;
        EXPECT_EQ(row[6], std::to_string(size)) << column;
        if (row[8] != kNull) EXPECT_EQ(row[8], std::to_string(digits)) << column;
    }
}

TEST_F(CatalogColumns, ColumnPatternKeepsMatchingColumns) {
    ASSERT_EQ(columns("sales", "orders", "%\\_o%"), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    Rows rows = fetchAll(stmt);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], "ordered_on");
    EXPECT_EQ(rows[0][16], "4");
    ASSERT_EQ(columns("sales", "orders", "nothing"), SQL_SUCCESS);
    EXPECT_THAT(fetchAll(stmt), IsEmpty());
}

// The same database and table in two metastores: the catalog says which.
TEST_F(CatalogColumns, CatalogTellsMetastoresApart) {
    const std::pair<const char*, const char*> cases[] = {{"hms_east", "east_col"}, {"glue_main", "glue_col"}};
    for (const auto& [catalog, column] : cases) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQLColumns(stmt, sqlText(catalog), SQL_NTS, sqlText("db1"), SQL_NTS, sqlText("t"), SQL_NTS,
                             nullptr, 0),
                  SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        Rows rows = fetchAll(stmt);
        ASSERT_EQ(rows.size(), 1u) << catalog;
        EXPECT_EQ(rows[0][0], catalog);
        EXPECT_EQ(rows[0][3], column);
        EXPECT_EQ(newCommands().back(), std::string("desc `") + catalog + "`.`db1`.`t`");
    }
}

// A null or "%" table describes every table of the schema.
TEST_F(CatalogColumns, TablePatternDescribesEveryTable) {
    for (const char* table : {"%", static_cast<const char*>(nullptr)}) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQLColumns(stmt, sqlText("default"), SQL_NTS, sqlText("sales"), SQL_NTS,
                             table ? sqlText(table) : nullptr, SQL_NTS, nullptr, 0),
                  SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        EXPECT_THAT(newCommands(), ElementsAre("show datasource tables sales", "desc `sales`.`orders`",
                                               "desc `sales`.`x.y`"));
        Rows rows = fetchAll(stmt);
        ASSERT_EQ(rows.size(), 13u);
        EXPECT_EQ(rows.back()[2], "x.y");
    }
}

TEST_F(CatalogColumns, DescCommandForEachKindOfName) {
    struct Case {
        const char* schema;
        const char* table;
        const char* command;
        size_t rows;
    };
    const Case cases[] = {
        {nullptr, "orders", "desc orders", 7},  // the sample database's own table
        {"", "orders", "desc orders", 7},
        {"sales", "x.y", "desc `sales`.`x.y`", 1},
        {"main.sales", "deals", "desc `main`.`sales`.`deals`", 1},
        {"my\\_db", "my\\_t", "desc `my_db`.`my_t`", 1},
        {"odd source", "t`; drop table x; --", "desc `odd source`.`t``; drop table x; --`", 1},
        {"", "t`; drop table x; --", "desc `t``; drop table x; --`", 0},
        {"sales", "missing", "desc `sales`.`missing`", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(columns(c.schema, c.table), SQL_SUCCESS);
        EXPECT_THAT(newCommands(), ElementsAre(c.command));
        Rows rows = fetchAll(stmt);
        EXPECT_EQ(rows.size(), c.rows);
        if (c.schema != nullptr && !rows.empty()) {
            std::string schema = c.schema, table = c.table;
            schema.erase(std::remove(schema.begin(), schema.end(), '\\'), schema.end());
            table.erase(std::remove(table.begin(), table.end(), '\\'), table.end());
            EXPECT_EQ(rows[0][1],
                      schema.empty() ? "default" : schema);  // a bare name: the session's database
            EXPECT_EQ(rows[0][2], table);
        }
    }
}

// The server's refusal is on the statement, but the Driver Manager reads a
// driver's records only after a call that did not return SQL_SUCCESS.
TEST_F(CatalogColumns, MissingTableGivesNoRowsAndLogsWhy) {
    EXPECT_EQ(columns("sales", "missing"), SQL_SUCCESS);
    EXPECT_THAT(newCommands(), ElementsAre("desc `sales`.`missing`"));
    EXPECT_THAT(fetchAll(stmt), IsEmpty());
    EXPECT_THAT(sandbox().logText(), ::testing::HasSubstr("Table or view not found: sales.missing"));
}

// The functions the server keeps nothing for answer ODBC's columns (names
// and SQL types, in order) and no rows, without a command.
TEST_F(CatalogColumns, FunctionsWithoutServerDataAnswerODBCsLayouts) {
    constexpr SQLSMALLINT T = SQL_WVARCHAR, S = SQL_SMALLINT, I = SQL_INTEGER;
    struct Case {
        const char* function;
        std::function<SQLRETURN()> call;
        std::vector<std::pair<const char*, SQLSMALLINT>> columns;
    };
    SQLCHAR* orders = sqlText("orders");
    const Case cases[] = {
        {"SQLPrimaryKeys",
         [&] { return SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, orders, SQL_NTS); },
         {{"TABLE_CAT", T},
          {"TABLE_SCHEM", T},
          {"TABLE_NAME", T},
          {"COLUMN_NAME", T},
          {"KEY_SEQ", S},
          {"PK_NAME", T}}},
        {"SQLForeignKeys",
         [&] {
             return SQLForeignKeys(stmt, nullptr, 0, nullptr, 0, orders, SQL_NTS, nullptr, 0, nullptr, 0,
                                   nullptr, 0);
         },
         {{"PKTABLE_CAT", T},
          {"PKTABLE_SCHEM", T},
          {"PKTABLE_NAME", T},
          {"PKCOLUMN_NAME", T},
          {"FKTABLE_CAT", T},
          {"FKTABLE_SCHEM", T},
          {"FKTABLE_NAME", T},
          {"FKCOLUMN_NAME", T},
          {"KEY_SEQ", S},
          {"UPDATE_RULE", S},
          {"DELETE_RULE", S},
          {"FK_NAME", T},
          {"PK_NAME", T},
          {"DEFERRABILITY", S}}},
        {"SQLStatistics",
         [&] {
             return SQLStatistics(stmt, nullptr, 0, nullptr, 0, orders, SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
         },
         {{"TABLE_CAT", T},
          {"TABLE_SCHEM", T},
          {"TABLE_NAME", T},
          {"NON_UNIQUE", S},
          {"INDEX_QUALIFIER", T},
          {"INDEX_NAME", T},
          {"TYPE", S},
          {"ORDINAL_POSITION", S},
          {"COLUMN_NAME", T},
          {"ASC_OR_DESC", SQL_WCHAR},
          {"CARDINALITY", I},
          {"PAGES", I},
          {"FILTER_CONDITION", T}}},
        {"SQLSpecialColumns",
         [&] {
             return SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, orders, SQL_NTS,
                                      SQL_SCOPE_SESSION, SQL_NULLABLE);
         },
         {{"SCOPE", S},
          {"COLUMN_NAME", T},
          {"DATA_TYPE", S},
          {"TYPE_NAME", T},
          {"COLUMN_SIZE", I},
          {"BUFFER_LENGTH", I},
          {"DECIMAL_DIGITS", S},
          {"PSEUDO_COLUMN", S}}},
        {"SQLProcedures",
         [&] { return SQLProcedures(stmt, nullptr, 0, nullptr, 0, nullptr, 0); },
         {{"PROCEDURE_CAT", T},
          {"PROCEDURE_SCHEM", T},
          {"PROCEDURE_NAME", T},
          {"NUM_INPUT_PARAMS", I},
          {"NUM_OUTPUT_PARAMS", I},
          {"NUM_RESULT_SETS", I},
          {"REMARKS", T},
          {"PROCEDURE_TYPE", S}}},
        {"SQLProcedureColumns",
         [&] { return SQLProcedureColumns(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); },
         {{"PROCEDURE_CAT", T},
          {"PROCEDURE_SCHEM", T},
          {"PROCEDURE_NAME", T},
          {"COLUMN_NAME", T},
          {"COLUMN_TYPE", S},
          {"DATA_TYPE", S},
          {"TYPE_NAME", T},
          {"COLUMN_SIZE", I},
          {"BUFFER_LENGTH", I},
          {"DECIMAL_DIGITS", S},
          {"NUM_PREC_RADIX", S},
          {"NULLABLE", S},
          {"REMARKS", T},
          {"COLUMN_DEF", T},
          {"SQL_DATA_TYPE", S},
          {"SQL_DATETIME_SUB", S},
          {"CHAR_OCTET_LENGTH", I},
          {"ORDINAL_POSITION", I},
          {"IS_NULLABLE", T}}},
        {"SQLTablePrivileges",
         [&] { return SQLTablePrivileges(stmt, nullptr, 0, nullptr, 0, orders, SQL_NTS); },
         {{"TABLE_CAT", T},
          {"TABLE_SCHEM", T},
          {"TABLE_NAME", T},
          {"GRANTOR", T},
          {"GRANTEE", T},
          {"PRIVILEGE", T},
          {"IS_GRANTABLE", T}}},
        {"SQLColumnPrivileges",
         [&] { return SQLColumnPrivileges(stmt, nullptr, 0, nullptr, 0, orders, SQL_NTS, nullptr, 0); },
         {{"TABLE_CAT", T},
          {"TABLE_SCHEM", T},
          {"TABLE_NAME", T},
          {"COLUMN_NAME", T},
          {"GRANTOR", T},
          {"GRANTEE", T},
          {"PRIVILEGE", T},
          {"IS_GRANTABLE", T}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(c.call(), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        SQLSMALLINT count = -1;
        ASSERT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
        ASSERT_EQ(static_cast<size_t>(count), c.columns.size());
        for (SQLUSMALLINT i = 1; i <= count; ++i) {
            SQLCHAR name[64] = "";
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            ASSERT_EQ(
                SQLDescribeCol(stmt, i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
                SQL_SUCCESS);
            EXPECT_STREQ(reinterpret_cast<char*>(name), c.columns[i - 1].first);
            EXPECT_EQ(type, c.columns[i - 1].second) << c.columns[i - 1].first;
        }
        EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    }
    // SQLProcedures, whose answer depends on the source, lets auto decide it.
    EXPECT_THAT(newCommands(), ElementsAre("show datasources"));
}

}  // namespace
}  // namespace catalogtest
