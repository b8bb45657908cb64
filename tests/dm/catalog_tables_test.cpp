// SQLTables through the Driver Manager against the test server: the rows of
// each answer and the listing commands the server received, in order.
#include <gmock/gmock.h>

#include "catalog_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace catalogtest {
namespace {

// A namespace tree twenty levels deep: d01 holds d02 and so on. Each level
// also holds a "usl" namespace u<level+1> with one table; only those the walk
// reaches (sixteen levels below the root) are listed.
std::string deepTree(int level = 1) {
    char name[8];
    snprintf(name, sizeof name, "d%02d", level);
    std::string node = std::string("{\"name\":\"") + name + "\",\"kind\":\"namespace\",\"children\":[";
    if (level < 20) node += deepTree(level + 1) + ",";
    node += "{\"name\":\"u" + std::to_string(level + 1) + "\",\"kind\":\"usl\",\"tables\":[\"deep_t\"]}";
    return node + "]}";
}

std::string tablesCatalog() {
    return R"({
  "datasources": [
    {"name": "sales", "type": "mysql", "tables": [
      {"name": "orders", "type": "table", "remarks": "web orders"},
      {"name": "totals", "type": "View"}]},
    {"name": "odd source", "tables": [{"name": "t`; drop table x; --", "remarks": "hostile"}]}
  ],
  "ostrelDatabases": [{"name": "analytics", "tables": [{"name": "visits", "type": "view", "remarks": "web visits"}]}],
  "datamarts": [{"name": "finance", "tables": [{"name": "ledger", "remarks": "general ledger"}]}],
  "views": [{"name": "active", "remarks": "active customers"}],
  "pipelineContainers": [{"name": "ingest", "tables": ["raw_events"]}],
  "streamingDatasources": [{"name": "clicks", "tables": ["per_minute"]}],
  "hiveMetastores": [
    {"name": "hms_east", "databases": [{"name": "db1", "tables": ["t", "east_only"]}]},
    {"name": "hms_west", "databases": [{"name": "db1", "tables": ["t", "west_only"]}]}
  ],
  "glueMetastores": [
    {"name": "glue", "databases": [{"name": "db1", "tables": [{"name": "t", "remarks": "glue t"}]}]}],
  "unityCatalogs": [{"name": "main", "namespaces": [{"name": "sales", "tables": ["deals"]}]}],
  "showTables": [["db.t1", "t1", "Schema Store View", "r"], ["a.b.c", "b.c", "s", ""]],
  "namespaces": [
    {"name": "lake", "kind": "namespace", "tables": ["readme"], "children": [
      {"name": "raw", "kind": "usl", "tables": ["events"]},
      {"name": "cur", "kind": "USL", "tables": ["sessions"]},
      {"name": "notes", "kind": "table"}]},
    )" + deepTree() +
           R"(
  ]
})";
}

std::string deepPrefix(int levels) {
    std::string prefix;
    for (int level = 1; level <= levels; ++level) {
        char name[8];
        snprintf(name, sizeof name, "d%02d", level);
        prefix += (prefix.empty() ? "" : ".") + std::string(name);
    }
    return prefix;
}

std::vector<std::string> fullListingCommands() {
    std::vector<std::string> commands = {
        "show datasources",
        "show datasource tables sales",
        "show datasource tables `odd source`",
        "show datasource tables default",
        "show ostrel databases",
        "show ostrel tables analytics",
        "show datamarts",
        "show datamart tables finance",
        "show views",
        "list pipeline container",
        "list pipeline relation ingest",
        "show streaming datasource",
        "show streaming aggregation tables clicks",
        "list hive metastores",
        "list hive metastore databases local hms_east",
        "list hive metastore tables local hms_east.db1",
        "list hive metastore databases local hms_west",
        "list hive metastore tables local hms_west.db1",
        "list aws glue metastores",
        "list aws glue metastore databases local glue",
        "list aws glue metastore tables local glue.db1",
        "show unity catalog",
        "show uc namespaces in main",
        "show tables in main.sales",
        "show namespaces or tables",
        "show namespaces or tables in lake",
    };
    for (int levels = 1; levels <= 16; ++levels) {
        commands.push_back("show namespaces or tables in " + deepPrefix(levels));
    }
    // "usl" namespaces depth first: each level's deeper ones before its own.
    commands.push_back("show tables in lake.raw");
    commands.push_back("show tables in lake.cur");
    for (int levels = 16; levels >= 1; --levels) {
        commands.push_back("show tables in " + deepPrefix(levels) + ".u" + std::to_string(levels + 1));
    }
    return commands;
}

Rows fullListingRows(bool withStreaming = true) {
    Rows rows = {
        {"default", "sales", "orders", "TABLE", "web orders"},
        {"default", "sales", "totals", "VIEW", kNull},
        {"default", "odd source", "t`; drop table x; --", "TABLE", "hostile"},
        {"default", "default", "all_types", "TABLE", kNull},  // the server's own database
        {"default", "default", "orders", "TABLE", kNull},
        {"default", "analytics", "visits", "TABLE", "web visits"},
        {"default", "finance", "ledger", "TABLE", "general ledger"},
        {"default", "default", "active", "VIEW", "active"},
        {"default", "ingest", "raw_events", "TABLE", "raw_events"},
    };
    if (withStreaming) rows.push_back({"default", "clicks", "per_minute", "TABLE", "per_minute"});
    Rows rest = {
        {"hms_east", "db1", "t", "TABLE", "t"},
        {"hms_east", "db1", "east_only", "TABLE", "east_only"},
        {"hms_west", "db1", "west_only", "TABLE", "west_only"},
        {"glue", "db1", "t", "TABLE", "glue t"},
        {"default", "main.sales", "deals", "TABLE", "main.sales.deals"},
        {"default", "lake.raw", "events", "TABLE", "events"},
        {"default", "lake.cur", "sessions", "TABLE", "sessions"},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    for (int levels = 16; levels >= 1; --levels) {
        const std::string usl = deepPrefix(levels) + ".u" + std::to_string(levels + 1);
        rows.push_back({"default", usl, "deep_t", "TABLE", "deep_t"});
    }
    return rows;
}

class CatalogTables : public CatalogServerTest {
  protected:
    static void SetUpTestSuite() {
        CatalogServerTest::SetUpTestSuite();
        startServer(tablesCatalog());
    }

    SQLRETURN tables(const char* catalog, const char* schema, const char* table = nullptr,
                     const char* type = nullptr) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        return SQLTables(stmt, catalog ? sqlText(catalog) : nullptr, SQL_NTS,
                         schema ? sqlText(schema) : nullptr, SQL_NTS, table ? sqlText(table) : nullptr,
                         SQL_NTS, type ? sqlText(type) : nullptr, SQL_NTS);
    }
};

TEST_F(CatalogTables, FullListingOfEverySourceKind) {
    ASSERT_EQ(tables(nullptr, nullptr), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_THAT(newCommands(), ElementsAreArray(fullListingCommands()));
    SQLLEN rowCount = -1;
    EXPECT_EQ(SQLRowCount(stmt, &rowCount), SQL_SUCCESS);
    EXPECT_EQ(rowCount, static_cast<SQLLEN>(fullListingRows().size()));
    EXPECT_EQ(fetchAll(stmt), inTablesOrder(fullListingRows()));
}

// Listing commands run with runAsync false: the server answers each once it
// has run, so none is polled (a poll and its pause per command were most of
// a listing's time).
TEST_F(CatalogTables, ListingCommandsAreAnsweredWithoutAPoll) {
    const size_t pollsBefore = requestCount("GetOperationStatus");
    const size_t executesBefore = requestCount("ExecuteStatement");
    ASSERT_EQ(tables(nullptr, nullptr), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(requestCount("GetOperationStatus"), pollsBefore);
    const std::vector<std::string> executes = server().requests("ExecuteStatement");
    ASSERT_EQ(executes.size() - executesBefore, fullListingCommands().size());
    for (size_t i = executesBefore; i < executes.size(); ++i)
        EXPECT_NE(executes[i].find("\"runAsync\":false"), std::string::npos) << executes[i];
}

// Arguments that need rows of every source kind run the whole listing and
// keep the rows they match; a catalog or schema argument lists only the
// sources whose rows it can keep (fewer commands), with the same rows.
TEST_F(CatalogTables, PatternsTypesAndIdentifiersChooseTheRows) {
    using Row = std::vector<std::string>;
    struct Case {
        const char* catalog;
        const char* schema;
        const char* table;
        const char* type;
        bool (*keep)(const Row&);
        bool narrowed = false;
    };
    const Case cases[] = {
        {nullptr, "%", nullptr, nullptr, [](const Row&) { return true; }},
        {"%", nullptr, nullptr, nullptr, [](const Row&) { return true; }},
        {"", nullptr, "", "", [](const Row&) { return true; }},
        {"default", nullptr, nullptr, nullptr, [](const Row& r) { return r[0] == "default"; }, true},
        {"HMS\\_%", nullptr, nullptr, nullptr, [](const Row& r) { return r[0].rfind("hms_", 0) == 0; }, true},
        {nullptr, "db1", nullptr, nullptr, [](const Row& r) { return r[1] == "db1"; }, true},
        {nullptr, "lake.%", nullptr, nullptr, [](const Row& r) { return r[1].rfind("lake.", 0) == 0; }, true},
        {nullptr, "lake.r_w", nullptr, nullptr, [](const Row& r) { return r[1] == "lake.raw"; }, true},
        {nullptr, "analytics", nullptr, nullptr, [](const Row& r) { return r[1] == "analytics"; }, true},
        {nullptr, "d10.u11", nullptr, nullptr, [](const Row&) { return false; }, true},
        {nullptr, nullptr, "orders", nullptr, [](const Row& r) { return r[2] == "orders"; }},
        {nullptr, nullptr, "no_such_table", nullptr, [](const Row&) { return false; }},
        {nullptr, nullptr, "%only", nullptr,
         [](const Row& r) { return r[2] == "east_only" || r[2] == "west_only"; }},
        {nullptr, nullptr, "t", nullptr, [](const Row& r) { return r[2] == "t"; }},
        {nullptr, nullptr, nullptr, "VIEW", [](const Row& r) { return r[3] == "VIEW"; }},
        {nullptr, nullptr, nullptr, "'view', 'TABLE'", [](const Row&) { return true; }},
        {"x", nullptr, "ord%", "VIEW", [](const Row&) { return false; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.catalog ? c.catalog : "(null)") + " / " +
                     (c.schema ? c.schema : "(null)") + " / " + (c.table ? c.table : "(null)") + " / " +
                     (c.type ? c.type : "(null)"));
        ASSERT_EQ(tables(c.catalog, c.schema, c.table, c.type), SQL_SUCCESS);
        if (c.narrowed) EXPECT_LT(newCommands().size(), fullListingCommands().size());
        else EXPECT_EQ(newCommands().size(), fullListingCommands().size());
        Rows expected;
        for (const Row& row : fullListingRows())
            if (c.keep(row)) expected.push_back(row);
        EXPECT_EQ(fetchAll(stmt), inTablesOrder(expected));
    }
}

TEST_F(CatalogTables, ShowTablesForAllSchemas) {
    ASSERT_EQ(tables("", "%"), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_THAT(newCommands(), ElementsAre("show tables"));
    Rows rows = fetchAll(stmt);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"default", "Schema Store View", "t1", "VIEW", "r"}));
    EXPECT_THAT(rows, ::testing::Contains(std::vector<std::string>{"default", "s", "b.c", "TABLE", kNull}));
    EXPECT_THAT(
        rows, ::testing::Contains(std::vector<std::string>{"default", "default", "orders", "TABLE", kNull}));
}

// A schema name (escapes taken out) runs the one command that lists it.
TEST_F(CatalogTables, OneDataSourceWithTypesInUpperCase) {
    ASSERT_EQ(tables("default", "sales"), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_THAT(newCommands(), ElementsAre("show datasource tables sales"));
    EXPECT_EQ(fetchAll(stmt), (Rows{{"default", "sales", "orders", "TABLE", "web orders"},
                                    {"default", "sales", "totals", "VIEW", kNull}}));

    ASSERT_EQ(tables("%", "sal\\es", "TOT%", "VIEW"), SQL_SUCCESS);
    EXPECT_THAT(newCommands(), ElementsAre("show datasource tables sales"));
    EXPECT_EQ(fetchAll(stmt), (Rows{{"default", "sales", "totals", "VIEW", kNull}}));

    // Another catalog's tables are looked for in the listing of its sources.
    ASSERT_EQ(tables("hms%", "db1"), SQL_SUCCESS);
    EXPECT_THAT(newCommands(),
                ElementsAre("list hive metastores", "list hive metastore databases local hms_east",
                            "list hive metastore tables local hms_east.db1",
                            "list hive metastore databases local hms_west",
                            "list hive metastore tables local hms_west.db1", "list aws glue metastores"));
    EXPECT_EQ(fetchAll(stmt), (Rows{{"hms_east", "db1", "east_only", "TABLE", "east_only"},
                                    {"hms_east", "db1", "t", "TABLE", "t"},
                                    {"hms_west", "db1", "west_only", "TABLE", "west_only"}}));
}

TEST_F(CatalogTables, OneNamespace) {
    ASSERT_EQ(tables("default", "main.sales"), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_THAT(newCommands(), ElementsAre("show tables in main.sales"));
    EXPECT_EQ(fetchAll(stmt), (Rows{{"default", "main.sales", "deals", "TABLE", "main.sales.deals"}}));

    ASSERT_EQ(tables("default", "lake.raw"), SQL_SUCCESS);
    EXPECT_THAT(newCommands(), ElementsAre("show tables in lake.raw"));
    EXPECT_EQ(fetchAll(stmt), (Rows{{"default", "lake.raw", "events", "TABLE", "events"}}));
}

TEST_F(CatalogTables, EnumerationsAnswerTheirLists) {
    ASSERT_EQ(tables(SQL_ALL_CATALOGS, "", ""), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(newCommands().size(), fullListingCommands().size());
    EXPECT_EQ(fetchAll(stmt), (Rows{{"default", kNull, kNull, kNull, kNull},
                                    {"glue", kNull, kNull, kNull, kNull},
                                    {"hms_east", kNull, kNull, kNull, kNull},
                                    {"hms_west", kNull, kNull, kNull, kNull}}));

    ASSERT_EQ(tables("", SQL_ALL_SCHEMAS, ""), SQL_SUCCESS);
    EXPECT_EQ(newCommands().size(), fullListingCommands().size());
    Rows schemas = fetchAll(stmt);
    EXPECT_EQ(schemas.size(), 11u + 16u);  // sales .. lake.cur, then the deep "usl" namespaces
    EXPECT_EQ(schemas.front(), (std::vector<std::string>{kNull, "analytics", kNull, kNull, kNull}));
    EXPECT_THAT(schemas, ::testing::Contains(std::vector<std::string>{kNull, "db1", kNull, kNull, kNull}));

    ASSERT_EQ(tables("", "", "", SQL_ALL_TABLE_TYPES), SQL_SUCCESS);
    EXPECT_THAT(newCommands(), ::testing::IsEmpty());
    EXPECT_EQ(fetchAll(stmt),
              (Rows{{kNull, kNull, kNull, "TABLE", kNull}, {kNull, kNull, kNull, "VIEW", kNull}}));
}

// With SQL_ATTR_METADATA_ID the names are identifiers: no wildcards, and a
// back-quoted one compares exactly.
TEST_F(CatalogTables, IdentifiersWithMetadataId) {
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0),
              SQL_SUCCESS);
    struct Case {
        const char* schema;
        const char* table;
        Rows rows;
    };
    const Case cases[] = {
        {"sales", "ORDERS  ", {{"default", "sales", "orders", "TABLE", "web orders"}}},
        {"sales", "`orders`", {{"default", "sales", "orders", "TABLE", "web orders"}}},
        {"sales", "`Orders`", {}},
        {"sales", "ord%", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(tables("default", c.schema, c.table), SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        EXPECT_THAT(newCommands(), ElementsAre("show datasource tables sales"));
        EXPECT_EQ(fetchAll(stmt), c.rows);
    }
    EXPECT_EQ(tables("default", "sales", nullptr), SQL_ERROR);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "HY009");
    SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0);
}

TEST_F(CatalogTables, HostileSchemaStaysOneQuotedName) {
    ASSERT_EQ(tables("default", "odd source"), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_THAT(newCommands(), ElementsAre("show datasource tables `odd source`"));
    EXPECT_EQ(fetchAll(stmt), (Rows{{"default", "odd source", "t`; drop table x; --", "TABLE", "hostile"}}));

    EXPECT_EQ(tables("default", "x`; show views; --"), SQL_SUCCESS);
    EXPECT_EQ(newCommands().front(), "show datasource tables `x``; show views; --`");
    EXPECT_EQ(fetchAll(stmt), Rows{});
}

// A schema the server knows as no data source is looked for among the other
// sources a schema name can name (no Unity or namespace walk for a name
// without a dot): an Ostrel database is found, an unknown name has no rows.
TEST_F(CatalogTables, SchemaThatIsNoDataSource) {
    const std::vector<std::string> commands = {
        "show datasources",     "show ostrel databases",    "show ostrel tables analytics",
        "show datamarts",       "list pipeline container",  "show streaming datasource",
        "list hive metastores", "list aws glue metastores", "show namespaces or tables"};
    ASSERT_EQ(tables("default", "analytics", "visits"), SQL_SUCCESS)
        << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    std::vector<std::string> expected = {"show datasource tables analytics"};
    expected.insert(expected.end(), commands.begin(), commands.end());
    EXPECT_THAT(newCommands(), ElementsAreArray(expected));
    EXPECT_EQ(fetchAll(stmt), (Rows{{"default", "analytics", "visits", "TABLE", "web visits"}}));

    ASSERT_EQ(tables("default", "nosuchsource"), SQL_SUCCESS);
    EXPECT_EQ(newCommands().size(), commands.size());  // no Ostrel database to list
    EXPECT_EQ(fetchAll(stmt), Rows{});
}

TEST_F(CatalogTables, WideFormAnswersTheSame) {
    SQLWCHAR schema[] = {'s', 'a', 'l', 'e', 's', 0};
    SQLWCHAR catalog[] = {'d', 'e', 'f', 'a', 'u', 'l', 't', 0};
    ASSERT_EQ(SQLTablesW(stmt, catalog, SQL_NTS, schema, SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    EXPECT_THAT(newCommands(), ElementsAre("show datasource tables sales"));
    SQLSMALLINT columns = 0;
    EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
    EXPECT_EQ(columns, 5);
    EXPECT_EQ(fetchAll(stmt).size(), 2u);
}

class CatalogTablesWithFailingKind : public CatalogTables {
  protected:
    static void SetUpTestSuite() {
        CatalogServerTest::SetUpTestSuite();
        std::string catalog = tablesCatalog();
        catalog.insert(catalog.rfind('}'),
                       R"(, "failing": {"show streaming datasource": "streaming is down"})");
        startServer(catalog);
    }
};

TEST_F(CatalogTablesWithFailingKind, OtherKindsAreStillListed) {
    ASSERT_EQ(tables(nullptr, nullptr), SQL_SUCCESS);
    std::vector<std::string> commands = fullListingCommands();
    commands.erase(std::find(commands.begin(), commands.end(), "show streaming aggregation tables clicks"));
    EXPECT_THAT(newCommands(), ElementsAreArray(commands));
    EXPECT_EQ(fetchAll(stmt), inTablesOrder(fullListingRows(false)));
}

class CatalogTablesWhereEveryKindFails : public CatalogTables {
  protected:
    static void SetUpTestSuite() {
        CatalogServerTest::SetUpTestSuite();
        std::string failing;
        for (const char* command :
             {"show datasources", "show ostrel databases", "show datamarts", "show views",
              "list pipeline container", "show streaming datasource", "list hive metastores",
              "list aws glue metastores", "show unity catalog", "show namespaces or tables"})
            failing += std::string(failing.empty() ? "" : ", ") + "\"" + command + "\": \"listing is down\"";
        startServer("{\"failing\": {" + failing + "}}");
    }
};

TEST_F(CatalogTablesWhereEveryKindFails, TheListingFailsWithTheServersError) {
    EXPECT_EQ(tables(nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(newCommands().size(), 10u);
    EXPECT_THAT(dm::diagnostics(SQL_HANDLE_STMT, stmt), ::testing::HasSubstr("listing is down"));
}

std::string sourceOfManyTables(const char* name, int tables) {
    std::string source = std::string("{\"name\": \"") + name + "\", \"tables\": [";
    for (int i = 0; i < tables; ++i) source += (i == 0 ? "\"t" : ", \"t") + std::to_string(i) + "\"";
    return source + "]}";
}

class CatalogTablesDraining : public CatalogTables {
  protected:
    static void SetUpTestSuite() {
        CatalogServerTest::SetUpTestSuite();
        startServer("{\"datasources\": [" + sourceOfManyTables("exact", 10000) + ", " +
                    sourceOfManyTables("more", 25000) + "]}");
    }
};

// Answers come in blocks that grow fourfold from 64 rows (64, 256, 1024,
// 4096, 16384, ...); only an empty block ends them.
TEST_F(CatalogTablesDraining, WholeAnswersAreReadBlockByBlock) {
    struct Case {
        const char* source;
        SQLLEN tables;
        size_t fetches;
        const char* lastName;  // in byte order
    };
    const Case cases[] = {{"exact", 10000, 6, "t9999"}, {"more", 25000, 7, "t9999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const size_t fetchesBefore = requestCount("FetchResults");
        ASSERT_EQ(tables("default", c.source), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(requestCount("FetchResults") - fetchesBefore, c.fetches);
        SQLLEN rowCount = 0;
        EXPECT_EQ(SQLRowCount(stmt, &rowCount), SQL_SUCCESS);
        EXPECT_EQ(rowCount, c.tables);
        SQLLEN fetched = 0;
        char name[32] = "";
        SQLLEN indicator = 0;
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            ++fetched;
            SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof name, &indicator);
        }
        EXPECT_EQ(fetched, c.tables);
        EXPECT_EQ(std::string(name), c.lastName);
        EXPECT_EQ(requestCount("FetchResults") - fetchesBefore, c.fetches);
    }
}

}  // namespace
}  // namespace catalogtest
