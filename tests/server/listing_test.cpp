#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "catalog.h"
#include "listing.h"

namespace testserver {
namespace {

using Rows = std::vector<std::vector<std::string>>;

const std::string kHostileTable = "t`; drop table x; --";

class ListingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        catalog_ = loadCatalog(std::string(PLEXOR_SERVER_FIXTURES) + "/faulty-catalog.json");
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        execute(
            "CREATE TABLE people (id INTEGER, name TEXT, salary DECIMAL(10, 2), born DATE, "
            "seen DATETIME, active BOOLEAN, photo BLOB, note VARCHAR(20), untyped)");
        execute("CREATE TABLE \"t`; drop table x; --\" (\"a`b\" BIGINT)");
        execute("CREATE TABLE x (keep INT)");
        execute("CREATE VIEW v_people AS SELECT name FROM people");
    }
    void TearDown() override { sqlite3_close(db_); }

    void execute(const char* sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    Rows answer(const std::string& command) {
        ResultTable table;
        EXPECT_TRUE(answerListingCommand(command, *catalog_, db_, Dialect::Vendrel, table)) << command;
        Rows rows;
        for (const auto& row : table.rows) {
            EXPECT_EQ(row.size(), table.columns.size()) << command;
            std::vector<std::string> cells;
            for (const Cell& cell : row) cells.push_back(cell.value_or("<NULL>"));
            rows.push_back(cells);
        }
        return rows;
    }

    std::shared_ptr<const Catalog> catalog_;
    sqlite3* db_ = nullptr;
};

struct AnswerCase {
    std::string command;
    Rows rows;
};

TEST_F(ListingTest, EveryCommandAnswersItsColumnsInPlace) {
    const std::vector<AnswerCase> cases = {
        {"show datasources",
         {{"sales", "mysql"},
          {"crm", "postgresql"},
          {"my_db", "sqlserver"},
          {"odd source", "csv"},
          {"default", "sqlite"}}},
        {"show datasource tables default",
         {{"people", "TABLE", ""},
          {kHostileTable, "TABLE", ""},
          {"v_people", "VIEW", ""},
          {"x", "TABLE", ""}}},
        {"SHOW   DataSource\tTables crm",
         {{"contacts", "table", "type text in lower case"}, {"leads", "view", ""}}},
        {"show datasource tables `odd source`",
         {{kHostileTable, "TABLE", "a name that must stay one identifier"}}},
        {"show ostrel databases", {{"analytics"}}},
        {"show ostrel tables analytics",
         {{"daily_revenue", "TABLE", "revenue per day"},
          {"visits", "TABLE", "web visits"},
          {"all_types", "TABLE", "one column of every type name"}}},
        {"show datamarts", {{"finance"}}},
        {"show datamart tables finance", {{"ledger", "general ledger"}, {"budget", "budget per year"}}},
        {"show views", {{"active_customers", "customers with an order this year"}}},
        {"list pipeline container", {{"ingest"}}},
        {"list pipeline relation ingest", {{"raw_events"}, {"clean_events"}}},
        {"show streaming aggregation tables clicks", {{"clicks_per_minute"}, {"clicks_per_page"}}},
        {"list hive metastores", {{"hms_east"}, {"hms_west"}}},
        {"list hive metastore databases local hms_east", {{"db1"}, {"db2"}}},
        {"list hive metastore tables local hms_west.db1", {{"t"}, {"west_only"}}},
        {"list aws glue metastores", {{"glue_main"}}},
        {"list aws glue metastore databases local glue_main", {{"db1"}}},
        {"list aws glue metastore tables local `glue_main`.`db1`",
         {{"t", "db1", "EXTERNAL_TABLE", "t as Glue sees it"}}},
        {"show unity catalog", {{"main"}, {"lab"}}},
        {"show uc namespaces in main", {{"sales"}, {"hr"}}},
        {"show tables in main.sales", {{"main.sales.orders"}, {"main.sales.returns"}}},
        {"show namespaces or tables", {{"lake", "namespace"}, {"deep", "namespace"}}},
        {"show namespaces or tables in lake",
         {{"raw", "usl"}, {"curated", "USL"}, {"notes", "table"}, {"readme", "table"}}},
        {"show namespaces or tables in deep.l02.l03.l04.l05.l06.l07.l08.l09.l10",
         {{"l11", "namespace"}, {"u10", "usl"}}},
        {"show tables in `lake`.`curated`", {{"sessions"}}},
        {"show tables",
         {{"db.t1", "t1", "Schema Store View", "r"},
          {"a.b.c", "b.c", "s", ""},
          {"default.people", "people", "default", ""},
          {"default." + kHostileTable, kHostileTable, "default", ""},
          {"default.v_people", "v_people", "Schema Store View", ""},
          {"default.x", "x", "default", ""}}},
        {"desc people",
         {{"id", "int", ""},
          {"name", "string", ""},
          {"salary", "decimal(10,2)", ""},
          {"born", "date", ""},
          {"seen", "timestamp", ""},
          {"active", "boolean", ""},
          {"photo", "binary", ""},
          {"note", "varchar(20)", ""},
          {"untyped", "string", ""}}},
        {"desc `default`.`v_people`", {{"name", "string", ""}}},
        {"desc `sales`.`orders`",
         {{"order_id", "bigint", "order number"},
          {"customer", "string", ""},
          {"amount", "decimal(10,2)", ""},
          {"ordered_on", "date", ""},
          {"shipped_at", "timestamp", ""},
          {"paid", "boolean", ""},
          {"tags", "array<string>", ""}}},
        {"desc crm.contacts",
         {{"id", "int", ""}, {"name", "string", ""}, {"born", "DATE", ""}, {"score", "double", ""}}},
        {"desc active_customers", {{"customer", "string", ""}, {"orders", "bigint", ""}}},
        {"desc `my_db`.`x.y`", {{"v", "bigint", ""}}},
        {"desc `main`.`sales`.`orders`", {{"order_id", "bigint", ""}, {"amount", "decimal(12,2)", ""}}},
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(answer(c.command), c.rows) << c.command;
}

// Quoted names keep back quotes, semicolons and blanks inside one identifier,
// and nothing of the command reaches SQLite as SQL.
TEST_F(ListingTest, QuotedHostileNamesStayOneIdentifier) {
    EXPECT_EQ(answer("desc `default`.`t``; drop table x; --`"), (Rows{{"a`b", "bigint", ""}}));
    EXPECT_EQ(answer("desc `odd source`.`t``; drop table x; --`"),
              (Rows{{"a`b", "string", ""}, {"c; d", "int", ""}}));
    EXPECT_EQ(answer("desc x"), (Rows{{"keep", "int", ""}}));
}

struct FailureCase {
    std::string command;
    std::string message;
};

TEST_F(ListingTest, FailingAndMalformedCommandsThrowListingError) {
    const std::vector<FailureCase> cases = {
        {"show streaming datasource", "streaming service is not reachable"},
        {"show datasource tables nosuch", "data source not found: nosuch"},
        {"show datasource tables", "data source not found: "},
        {"list hive metastore tables local hms_east", "expected METASTORE.DATABASE"},
        {"show namespaces or tables in deep.nosuch", "namespace not found: deep.nosuch"},
        {"desc missing", "Table or view not found: missing"},
        {"desc t; drop table x; --", "invalid name"},
        {"desc `t", "unterminated quoted name"},
        {"desc a.", "invalid name"},
        {"desc `a`b", "invalid name"},
        {"show views; drop table x", "unexpected text after show views"},
    };
    for (const FailureCase& c : cases) {
        ResultTable table;
        try {
            answerListingCommand(c.command, *catalog_, db_, Dialect::Vendrel, table);
            ADD_FAILURE() << c.command << " did not fail";
        } catch (const ListingError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.command << ": " << e.what();
        }
    }
    EXPECT_EQ(answer("desc x"), (Rows{{"keep", "int", ""}}));
}

TEST_F(ListingTest, OtherStatementsAreNotListingCommands) {
    for (const char* statement : {"select * from people", "describe people", "descpeople", "desc_t",
                                  "shows tables", "show", "list hive"}) {
        ResultTable table;
        EXPECT_FALSE(answerListingCommand(statement, *catalog_, db_, Dialect::Vendrel, table)) << statement;
    }
}

// A container marked as failing fails its own listing only; a bad file is
// reported with its path.
TEST(CatalogFile, FailureMarksAndBadFiles) {
    std::string path = ::testing::TempDir() + "/listing-test-catalog.json";
    auto write = [&](const std::string& text) { std::ofstream(path) << text; };
    write(R"({"datasources": [{"name": "a", "tables": ["t"]}, {"name": "b", "fail": "b is offline"}]})");
    auto catalog = loadCatalog(path);
    ResultTable table;
    EXPECT_TRUE(answerListingCommand("show datasources", *catalog, nullptr, Dialect::Vendrel, table));
    EXPECT_EQ(table.rows.size(), 2u);
    EXPECT_THROW(answerListingCommand("show datasource tables b", *catalog, nullptr, Dialect::Vendrel, table), ListingError);

    for (const char* bad : {"{\"datasources\": [", "{\"datasources\": [{\"name\": 7}]}", "[]",
                            "{\"warehouses\": [{\"org\": \"a\"}]}"}) {
        write(bad);
        try {
            loadCatalog(path);
            ADD_FAILURE() << bad << " loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    std::remove(path.c_str());
    EXPECT_THROW(loadCatalog(path), std::runtime_error);
}

}  // namespace
}  // namespace testserver
