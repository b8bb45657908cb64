// How the server reads statement text and column declarations.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>

#include "catalog.h"
#include "listing.h"
#include "sqlite_statement.h"
#include "statement_text.h"

using namespace testserver;

namespace {

struct DeclarationCase {
    const char* declaration;   // as CREATE TABLE writes it; empty: no type
    hive::TTypeId::type type;  // the column's type in query results
    int precision, scale, maxLength;
    const char* descName;  // the column's type as "desc" names it
};

// A one-column table of the declared type, seen through a query and through "desc".
struct DeclaredColumn {
    explicit DeclaredColumn(const std::string& declaration) {
        sqlite3_open(":memory:", &db);
        std::string create = "CREATE TABLE t (c " + declaration + ")";
        EXPECT_EQ(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << create;
    }
    ~DeclaredColumn() { sqlite3_close(db); }

    ResultColumn queried() const {
        std::atomic<bool> cancelled{false};
        auto statement = std::make_shared<SqliteStatement>(db, "SELECT c FROM t");
        return SqliteResult(statement, std::make_shared<std::mutex>(), cancelled).columns().at(0);
    }
    std::string described() const {
        ResultTable table;
        EXPECT_TRUE(answerListingCommand("desc t", *emptyCatalog(), db, Dialect::Vendrel, table));
        return table.rows.at(0).at(1).value_or("<NULL>");
    }

    sqlite3* db = nullptr;
};

TEST(DeclaredTypes, QueryResultsAndDescAgree) {
    const DeclarationCase cases[] = {
        {"BOOLEAN", hive::TTypeId::BOOLEAN_TYPE, 0, 0, 0, "boolean"},
        {"tinyint", hive::TTypeId::TINYINT_TYPE, 0, 0, 0, "tinyint"},
        {"SMALLINT", hive::TTypeId::SMALLINT_TYPE, 0, 0, 0, "smallint"},
        {"int", hive::TTypeId::INT_TYPE, 0, 0, 0, "int"},
        {"INTEGER", hive::TTypeId::INT_TYPE, 0, 0, 0, "int"},
        {"BIGINT", hive::TTypeId::BIGINT_TYPE, 0, 0, 0, "bigint"},
        {"INT8", hive::TTypeId::BIGINT_TYPE, 0, 0, 0, "bigint"},
        {"FLOAT", hive::TTypeId::FLOAT_TYPE, 0, 0, 0, "float"},
        {"REAL", hive::TTypeId::DOUBLE_TYPE, 0, 0, 0, "double"},
        {"DOUBLE PRECISION", hive::TTypeId::DOUBLE_TYPE, 0, 0, 0, "double"},
        {"double\tprecision", hive::TTypeId::DOUBLE_TYPE, 0, 0, 0, "double"},
        {"DECIMAL(38, 10)", hive::TTypeId::DECIMAL_TYPE, 38, 10, 0, "decimal(38,10)"},
        {"DECIMAL(10, 2)", hive::TTypeId::DECIMAL_TYPE, 10, 2, 0, "decimal(10,2)"},
        {"NUMERIC(5)", hive::TTypeId::DECIMAL_TYPE, 5, 0, 0, "decimal(5,0)"},
        {"decimal(5)", hive::TTypeId::DECIMAL_TYPE, 5, 0, 0, "decimal(5,0)"},
        {"DECIMAL", hive::TTypeId::DECIMAL_TYPE, 10, 0, 0, "decimal(10,0)"},
        {"NUMERIC", hive::TTypeId::DECIMAL_TYPE, 10, 0, 0, "decimal(10,0)"},
        {"STRING", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"TEXT", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"VARCHAR(20)", hive::TTypeId::VARCHAR_TYPE, 0, 0, 20, "varchar(20)"},
        {"CHAR(5)", hive::TTypeId::CHAR_TYPE, 0, 0, 5, "char(5)"},
        {"CHAR(3)", hive::TTypeId::CHAR_TYPE, 0, 0, 3, "char(3)"},
        {"CHARACTER VARYING(7)", hive::TTypeId::VARCHAR_TYPE, 0, 0, 7, "varchar(7)"},
        {"VARCHAR", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"DATE", hive::TTypeId::DATE_TYPE, 0, 0, 0, "date"},
        {"DATETIME", hive::TTypeId::TIMESTAMP_TYPE, 0, 0, 0, "timestamp"},
        {"TIMESTAMP", hive::TTypeId::TIMESTAMP_TYPE, 0, 0, 0, "timestamp"},
        {"BLOB", hive::TTypeId::BINARY_TYPE, 0, 0, 0, "binary"},
        {"\"ARRAY<INT>\"", hive::TTypeId::ARRAY_TYPE, 0, 0, 0, "array<int>"},
        {"[ARRAY<INT>]", hive::TTypeId::ARRAY_TYPE, 0, 0, 0, "array<int>"},
        {"`array<int>`", hive::TTypeId::ARRAY_TYPE, 0, 0, 0, "array<int>"},
        {"\"map<string,int>\"", hive::TTypeId::MAP_TYPE, 0, 0, 0, "map<string,int>"},
        {"\"STRUCT<a:INT>\"", hive::TTypeId::STRUCT_TYPE, 0, 0, 0, "struct<a:int>"},
        {"INTERVAL_DAY_TIME", hive::TTypeId::INTERVAL_DAY_TIME_TYPE, 0, 0, 0, "interval_day_time"},
        // No Hive type: typed from the values, and "desc" says string.
        {"", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"NUMBER", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"JSON", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"INTEGRAL", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        // Qualifiers out of Hive's range are no Hive type either.
        {"DECIMAL(39)", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"DECIMAL(10, 11)", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"DECIMAL(10, 2000000000)", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"DECIMAL(0)", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"VARCHAR(0)", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"VARCHAR(65536)", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
        {"CHAR(256)", hive::TTypeId::STRING_TYPE, 0, 0, 0, "string"},
    };
    for (const DeclarationCase& c : cases) {
        SCOPED_TRACE(c.declaration);
        DeclaredColumn column(c.declaration);
        ResultColumn queried = column.queried();
        EXPECT_EQ(queried.type, c.type);
        EXPECT_EQ(queried.precision, c.precision);
        EXPECT_EQ(queried.scale, c.scale);
        EXPECT_EQ(queried.maxLength, c.maxLength);
        EXPECT_EQ(column.described(), c.descName);
    }
}

TEST(PlanStatement, ReadsDirectivesAndDropsLeadingComments) {
    StatementPlan plan = planStatement(
        "--OSTREL ODBC DRIVER\n"
        "  -- plexor:sleep 250\n"
        "-- plexor:fail FetchResults#3 42 08S01 lost the thread\n"
        "--plexor:fetch-limit 7\n"
        "-- plexor:has-more-rows\n"
        "-- plexor:end UNKNOWN\n"
        "\n"
        "  SELECT 1 -- trailing comment stays\n  ");
    EXPECT_EQ(plan.sql, "SELECT 1 -- trailing comment stays");
    EXPECT_EQ(plan.sleepMs, 250);
    EXPECT_EQ(plan.fetchLimit, 7);
    EXPECT_TRUE(plan.hasMoreRows);
    ASSERT_TRUE(plan.forcedEnd);
    EXPECT_EQ(plan.forcedEnd->state, hive::TOperationState::UKNOWN_STATE);
    ASSERT_EQ(plan.faults.size(), 1u);
    EXPECT_EQ(plan.faults[0].operation, "FetchResults");
    EXPECT_EQ(plan.faults[0].call, 3);
    EXPECT_EQ(plan.faults[0].errorCode, 42);
    EXPECT_EQ(plan.faults[0].sqlState, "08S01");
    EXPECT_EQ(plan.faults[0].message, "lost the thread");
}

TEST(PlanStatement, RefusesMalformedDirectives) {
    for (const char* text :
         {"-- plexor:sleep soon\nSELECT 1", "-- plexor:fail\nSELECT 1",
          "-- plexor:fail FetchResults#0\nSELECT 1", "-- plexor:frame FetchResults tiny\nSELECT 1",
          "-- plexor:end HAPPY\nSELECT 1", "-- plexor:explode\nSELECT 1"}) {
        EXPECT_THROW(planStatement(text), DirectiveError) << text;
    }
}

TEST(MapQualifiedNames, DropsQualifiersSqliteDoesNotKnow) {
    const KnownNames known = {{"orders", "all_types"}, {"main", "temp"}};
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM `sales`.`default`.`orders`", "SELECT * FROM `orders`"},
        {"SELECT * FROM default.Orders o", "SELECT * FROM Orders o"},
        {"SELECT * FROM `sales`.`main`.`orders`", "SELECT * FROM `main`.`orders`"},
        {"SELECT o.amount, orders.customer FROM orders o", "SELECT o.amount, orders.customer FROM orders o"},
        {"SELECT `db`.`orders`.`amount` FROM `db`.`orders`", "SELECT `orders`.`amount` FROM `orders`"},
        {"SELECT 'x.orders', 1.5 FROM orders -- a.orders", "SELECT 'x.orders', 1.5 FROM orders -- a.orders"},
        {"SELECT * FROM unknown.thing", "SELECT * FROM unknown.thing"},
        {"SELECT `a``b`.`orders`.x", "SELECT `orders`.x"},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(mapQualifiedNames(sql, [&]() -> const KnownNames& { return known; }), expected) << sql;
}

// The names cost SQLite two queries: a statement without a qualified name
// never asks for them.
TEST(MapQualifiedNames, AsksForTheNamesOnlyForAQualifiedName) {
    const KnownNames known = {{"orders"}, {"main"}};
    const std::pair<const char*, int> cases[] = {
        {"INSERT INTO orders VALUES (1, 'a.b', 0.5) -- x.y", 0},
        {"SELECT `a.b` FROM orders /* x.y */", 0},
        {"SELECT d.orders.x FROM d.orders", 1},
    };
    for (const auto& [sql, asked] : cases) {
        int calls = 0;
        mapQualifiedNames(sql, [&]() -> const KnownNames& {
            ++calls;
            return known;
        });
        EXPECT_EQ(calls > 0 ? 1 : 0, asked) << sql;
    }
}

}  // namespace

namespace {

TEST(SqliteDialect, LiteralsAndCommentsBecomeSqlites) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(SELECT 'don\'t', "say \"hi\"", 'a\\b')", "SELECT 'don''t', 'say \"hi\"', 'a\\b'"},
        {"SELECT 'it''s', 'ab' \n 'cd'", "SELECT 'its', 'abcd'"},
        {R"(SELECT '\n\t\r\b\Z|\u00e9\u4e2d|\101|\q')", "SELECT '\n\t\r\b\x1A|é中|A|q'"},
        {R"(SELECT 'x' LIKE 'a\%\_')", R"(SELECT 'x' LIKE 'a\%\_')"},
        {"SELECT `it's`, `a``b` FROM t -- it's", "SELECT `it's`, `a``b` FROM t -- it's"},
        {"SELECT 1 /* it's /* nested */ still */ + 2", "SELECT 1   + 2"},
        {"SELECT DATE '2024-01-02', timestamp  '2024-01-02 03:04:05', date",
         "SELECT '2024-01-02', '2024-01-02 03:04:05', date"},
        {"SELECT X'0aFF', true", "SELECT X'0aFF', true"},
        {"SELECT ?", "SELECT ?"},
    };
    for (const auto& [hive, sqlite] : cases) EXPECT_EQ(sqliteDialect(hive), sqlite) << hive;
}

TEST(SqliteDialect, RefusesTextItCannotRead) {
    for (const char* sql : {"SELECT 'open", R"(SELECT 'ends in \')", "SELECT `open", "SELECT 1 /* a /* b */",
                            R"(SELECT 'a\0b')"}) {
        EXPECT_THROW(sqliteDialect(sql), DialectError) << sql;
    }
}

TEST(SqliteDialect, StatementsReturnTheLiteralsValues) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    std::atomic<bool> cancelled{false};
    SqliteResult result(std::make_shared<SqliteStatement>(
                            db, R"(SELECT 'it\'s', "a\"b", 'x' 'y', '\\?--', DATE '2024-01-02')"),
                        std::make_shared<std::mutex>(), cancelled);
    std::vector<hive::TColumn> columns;
    ASSERT_EQ(result.fetch(10, columns), 1u);
    const std::vector<std::string> expected = {"it's", "a\"b", "xy", "\\?--", "2024-01-02"};
    for (size_t c = 0; c < expected.size(); ++c) EXPECT_EQ(columns.at(c).stringVal.values.at(0), expected[c]);
    try {
        SqliteStatement(db, "SELECT 'open");
        ADD_FAILURE() << "an unterminated literal compiled";
    } catch (const OperationError& e) {
        EXPECT_EQ(e.sqlState, "42000");
    }
    sqlite3_close(db);
}

}  // namespace
