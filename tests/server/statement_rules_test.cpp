// How the server reads statement text and column declarations.
#include <gtest/gtest.h>

#include "hive_types.h"
#include "statement_text.h"

using namespace testserver;

namespace {

struct DeclarationCase {
    const char* declared;
    hive::TTypeId::type type;
    int precision, scale, maxLength;
};

TEST(HiveTypeFromDeclaration, FollowsHiveTypeNames) {
    const DeclarationCase cases[] = {
        {"BOOLEAN", hive::TTypeId::BOOLEAN_TYPE, 0, 0, 0},
        {"tinyint", hive::TTypeId::TINYINT_TYPE, 0, 0, 0},
        {"SMALLINT", hive::TTypeId::SMALLINT_TYPE, 0, 0, 0},
        {"INTEGER", hive::TTypeId::INT_TYPE, 0, 0, 0},
        {"BIGINT", hive::TTypeId::BIGINT_TYPE, 0, 0, 0},
        {"INT8", hive::TTypeId::BIGINT_TYPE, 0, 0, 0},
        {"FLOAT", hive::TTypeId::FLOAT_TYPE, 0, 0, 0},
        {"REAL", hive::TTypeId::DOUBLE_TYPE, 0, 0, 0},
        {"double\tprecision", hive::TTypeId::DOUBLE_TYPE, 0, 0, 0},
        {"DECIMAL(38, 10)", hive::TTypeId::DECIMAL_TYPE, 38, 10, 0},
        {"NUMERIC(5)", hive::TTypeId::DECIMAL_TYPE, 5, 0, 0},
        {"DECIMAL", hive::TTypeId::DECIMAL_TYPE, 10, 0, 0},
        {"STRING", hive::TTypeId::STRING_TYPE, 0, 0, 0},
        {"TEXT", hive::TTypeId::STRING_TYPE, 0, 0, 0},
        {"VARCHAR(20)", hive::TTypeId::VARCHAR_TYPE, 0, 0, 20},
        {"CHAR(5)", hive::TTypeId::CHAR_TYPE, 0, 0, 5},
        {"CHARACTER VARYING(7)", hive::TTypeId::VARCHAR_TYPE, 0, 0, 7},
        {"VARCHAR", hive::TTypeId::STRING_TYPE, 0, 0, 0},
        {"DATE", hive::TTypeId::DATE_TYPE, 0, 0, 0},
        {"DATETIME", hive::TTypeId::TIMESTAMP_TYPE, 0, 0, 0},
        {"BLOB", hive::TTypeId::BINARY_TYPE, 0, 0, 0},
        {"\"ARRAY<INT>\"", hive::TTypeId::ARRAY_TYPE, 0, 0, 0},
        {"map<string,int>", hive::TTypeId::MAP_TYPE, 0, 0, 0},
        {"STRUCT<a:INT>", hive::TTypeId::STRUCT_TYPE, 0, 0, 0},
        {"INTERVAL_DAY_TIME", hive::TTypeId::INTERVAL_DAY_TIME_TYPE, 0, 0, 0},
    };
    for (const DeclarationCase& c : cases) {
        SCOPED_TRACE(c.declared);
        std::optional<ResultColumn> column = hiveTypeFromDeclaration(c.declared);
        ASSERT_TRUE(column.has_value());
        EXPECT_EQ(column->type, c.type);
        EXPECT_EQ(column->precision, c.precision);
        EXPECT_EQ(column->scale, c.scale);
        EXPECT_EQ(column->maxLength, c.maxLength);
    }
    for (const char* unknown : {"", "NUMBER", "JSON", "INTEGRAL"}) EXPECT_FALSE(hiveTypeFromDeclaration(unknown)) << unknown;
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
    for (const char* text : {"-- plexor:sleep soon\nSELECT 1", "-- plexor:fail\nSELECT 1",
                             "-- plexor:fail FetchResults#0\nSELECT 1", "-- plexor:frame FetchResults tiny\nSELECT 1",
                             "-- plexor:end HAPPY\nSELECT 1", "-- plexor:explode\nSELECT 1"}) {
        EXPECT_THROW(planStatement(text), DirectiveError) << text;
    }
}

TEST(MapQualifiedNames, DropsQualifiersSqliteDoesNotKnow) {
    const std::set<std::string> tables = {"orders", "all_types"};
    const std::set<std::string> schemas = {"main", "temp"};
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
    for (const auto& [sql, expected] : cases) EXPECT_EQ(mapQualifiedNames(sql, tables, schemas), expected) << sql;
}

}  // namespace
