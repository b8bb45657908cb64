// One table of catalog cases, answered alike by both catalog sources: the
// listing commands of the data server's dialect (CATALOGSOURCE=listing) and
// the metadata calls of a plain HiveServer2 (CATALOGSOURCE=metadata), and
// auto against each. The tables are made through statements, so each server
// has them in its one database: TABLE_CAT is the warehouse "default" from the
// listing commands and NULL from a HiveServer2, everything else the same.
#include <gmock/gmock.h>

#include <map>
#include <memory>

#include "catalog_fixture.h"

namespace catalogtest {
namespace {

struct Source {
    const char* name;     // for the test names
    const char* dialect;  // the test server's --dialect
    const char* catalogSource;
};

const Source kSources[] = {
    {"Listing", "vendrel", "listing"},
    {"Metadata", "hiveserver2", "metadata"},
    {"AutoOnTheDataServer", "vendrel", "auto"},
    {"AutoOnHiveServer2", "hiveserver2", "auto"},
};

const char* const kTables[] = {
    "CREATE TABLE my_t (id INT, label STRING)",
    "CREATE TABLE myxt (n BIGINT)",
    "CREATE TABLE other (x DOUBLE)",
    "CREATE VIEW my_v AS SELECT label FROM my_t",
    "CREATE TABLE keyed (id INT PRIMARY KEY, parent INT REFERENCES keyed(id))",
};

class CatalogSources : public dm::DriverManagerTest, public ::testing::WithParamInterface<Source> {
  protected:
    static void TearDownTestSuite() { servers_.clear(); }

    void SetUp() override {
        plexor::test::TestServer& server = serverOf(GetParam().dialect);
        connection_ = std::make_unique<dm::Connection>();
        ASSERT_TRUE(SQL_SUCCEEDED(connection_->driverConnect(dm::driverString(server) +
                                                             ";CATALOGSOURCE=" + GetParam().catalogSource)))
            << connection_->diag();
        stmt = connection_->newStatement();
    }

    // TABLE_CAT of every row: the listing commands name the warehouse, a
    // HiveServer2 has no catalogs.
    std::string catalog() const { return std::string(GetParam().dialect) == "vendrel" ? "default" : kNull; }

    Rows tables(const char* catalogName, const char* schema, const char* table, const char* type = nullptr) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        EXPECT_EQ(SQLTables(stmt, text(catalogName), SQL_NTS, text(schema), SQL_NTS, text(table), SQL_NTS,
                            text(type), SQL_NTS),
                  SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        return fetchAll(stmt);
    }

    // (TABLE_NAME, COLUMN_NAME, DATA_TYPE, TYPE_NAME, ORDINAL_POSITION) of each row.
    Rows columns(const char* schema, const char* table, const char* column = nullptr) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        EXPECT_EQ(
            SQLColumns(stmt, nullptr, 0, text(schema), SQL_NTS, text(table), SQL_NTS, text(column), SQL_NTS),
            SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        Rows picked;
        for (const dm::Row& row : fetchAll(stmt)) {
            EXPECT_EQ(row[0], catalog());
            EXPECT_EQ(row[1], "default");
            picked.push_back({row[2], row[3], row[4], row[5], row[16]});
        }
        return picked;
    }

    dm::Row table(const char* name, const char* type) const {
        return {catalog(), "default", name, type, kNull};
    }

    static SQLCHAR* text(const char* name) { return name != nullptr ? sqlText(name) : nullptr; }

    // SQL_ATTR_METADATA_ID: name arguments are identifiers, not patterns.
    void identifiers(bool on) {
        ASSERT_EQ(
            SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_TRUE : SQL_FALSE)), 0),
            SQL_SUCCESS);
    }

    SQLHSTMT stmt = SQL_NULL_HSTMT;

    // One server of each dialect for the suite, with the tables made through statements.
    static plexor::test::TestServer& serverOf(const std::string& dialect) {
        std::unique_ptr<plexor::test::TestServer>& server = servers_[dialect];
        if (server) return *server;
        plexor::test::TestServerOptions options;
        options.noCatalog = true;  // the listing commands list only the server's own database
        options.record = true;
        options.extraArgs = {"--dialect", dialect};
        server = std::make_unique<plexor::test::TestServer>(options);
        dm::Connection setup;
        EXPECT_TRUE(SQL_SUCCEEDED(setup.driverConnect(dm::driverString(*server)))) << setup.diag();
        const SQLHSTMT create = setup.newStatement();
        for (const char* sql : kTables) dm::exec(create, sql);
        return *server;
    }

  private:
    static inline std::map<std::string, std::unique_ptr<plexor::test::TestServer>> servers_;
    std::unique_ptr<dm::Connection> connection_;
};

// Patterns with their escape, letter case, table type lists, a catalog that
// names nothing and SQL_ATTR_METADATA_ID identifiers (no wildcards, letter
// case ignored unless back-quoted) choose the same rows, in ODBC's order.
TEST_P(CatalogSources, TablesChooseTheSameRows) {
    struct Case {
        const char* catalog;
        const char* schema;
        const char* table;
        const char* type;
        Rows rows;
        bool identifiers = false;
    };
    const Rows myTables = {table("my_t", "TABLE"), table("myxt", "TABLE"), table("my_v", "VIEW")};
    const Case cases[] = {
        {nullptr, nullptr, "my_t", nullptr, {table("my_t", "TABLE"), table("myxt", "TABLE")}},
        {nullptr, nullptr, "my\\_t", nullptr, {table("my_t", "TABLE")}},
        {nullptr, "default", "MY%", nullptr, myTables},
        {nullptr, "def%", "my%", "VIEW", {table("my_v", "VIEW")}},
        {nullptr, nullptr, "my%", "'VIEW', TABLE", myTables},
        {nullptr, nullptr, "%her", "SYSTEM TABLE", {}},
        {nullptr, "nosuch", nullptr, nullptr, {}},
        {"nosuch", nullptr, "my_t", nullptr, {}},
        {nullptr, nullptr, "no_such_table", nullptr, {}},
        {"", "default", "MY_T", nullptr, {table("my_t", "TABLE")}, true},
        {"", "default", "`my_t`", nullptr, {table("my_t", "TABLE")}, true},
        {"", "default", "`MY_T`", nullptr, {}, true},
        {"", "DEFAULT", "my%", nullptr, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.schema ? c.schema : "(null)") + " / " + (c.table ? c.table : "(null)") +
                     " / " + (c.type ? c.type : "(null)") + (c.identifiers ? " / identifiers" : ""));
        identifiers(c.identifiers);
        EXPECT_EQ(tables(c.catalog, c.schema, c.table, c.type), c.rows);
    }
    identifiers(false);
    const Rows all = tables(nullptr, nullptr, nullptr);
    EXPECT_EQ(all, inTablesOrder(all)) << "in ODBC's order";
    EXPECT_THAT(all, ::testing::IsSupersetOf(
                         {table("orders", "TABLE"), table("other", "TABLE"), table("my_v", "VIEW")}));
}

TEST_P(CatalogSources, EnumerationsAnswerTheirLists) {
    EXPECT_EQ(tables("", SQL_ALL_SCHEMAS, ""), (Rows{{kNull, "default", kNull, kNull, kNull}}));
    const Rows catalogs = tables(SQL_ALL_CATALOGS, "", "");
    if (catalog() == kNull) EXPECT_EQ(catalogs, Rows{});
    else EXPECT_EQ(catalogs, (Rows{{catalog(), kNull, kNull, kNull, kNull}}));
    EXPECT_EQ(tables("", "", "", SQL_ALL_TABLE_TYPES),
              (Rows{{kNull, kNull, kNull, "TABLE", kNull}, {kNull, kNull, kNull, "VIEW", kNull}}));
}

// Columns of a table, of a view, of every table a pattern matches (by table,
// each in its own order) and the columns a column pattern keeps.
TEST_P(CatalogSources, ColumnsDescribeTheSameColumns) {
    struct Case {
        const char* schema;
        const char* table;
        const char* column;
        Rows rows;
    };
    const Case cases[] = {
        {nullptr,
         "my\\_t",
         nullptr,
         {{"my_t", "id", "4", "INT", "1"}, {"my_t", "label", "12", "STRING", "2"}}},
        {nullptr,
         "my_t",
         nullptr,
         {{"my_t", "id", "4", "INT", "1"},
          {"my_t", "label", "12", "STRING", "2"},
          {"myxt", "n", "-5", "BIGINT", "1"}}},
        {"default", "my_v", nullptr, {{"my_v", "label", "12", "STRING", "1"}}},
        {"default",
         "my%",
         nullptr,
         {{"my_t", "id", "4", "INT", "1"},
          {"my_t", "label", "12", "STRING", "2"},
          {"my_v", "label", "12", "STRING", "1"},
          {"myxt", "n", "-5", "BIGINT", "1"}}},
        {nullptr, "my\\_t", "L%", {{"my_t", "label", "12", "STRING", "2"}}},
        {nullptr, "no_such_table", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " / " + (c.column ? c.column : "(null)"));
        EXPECT_EQ(columns(c.schema, c.table, c.column), c.rows);
    }
}

// The result columns are described alike: names, SQL types and nullability.
TEST_P(CatalogSources, LayoutsAreDescribedAlike) {
    auto layout = [&]() {
        SQLSMALLINT count = 0;
        EXPECT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
        std::vector<std::string> described;
        for (SQLSMALLINT i = 1; i <= count; ++i) {
            SQLCHAR name[64] = "";
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            EXPECT_EQ(
                SQLDescribeCol(stmt, i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
                SQL_SUCCESS);
            described.push_back(reinterpret_cast<char*>(name) + (":" + std::to_string(type)) + ":" +
                                std::to_string(nullable));
        }
        return described;
    };
    ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, sqlText("my_t"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    EXPECT_THAT(layout(), ::testing::ElementsAre("TABLE_CAT:-9:1", "TABLE_SCHEM:-9:1", "TABLE_NAME:-9:1",
                                                 "TABLE_TYPE:-9:1", "REMARKS:-9:1"));
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("my_t"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    const std::vector<std::string> columnsLayout = layout();
    ASSERT_EQ(columnsLayout.size(), 18u);
    EXPECT_EQ(columnsLayout[4], "DATA_TYPE:5:0");
    EXPECT_EQ(columnsLayout[16], "ORDINAL_POSITION:4:0");
}

// SQLGetTypeInfo answers the type catalogue's rows either way (the metadata
// calls ask GetTypeInfo which types the server has: HiveServer2 has them
// all); SQLProcedures lists a HiveServer2's functions (GetFunctions) and none
// from the listing commands.
TEST_P(CatalogSources, TypeInfoAndProcedures) {
    const bool metadata = catalog() == kNull;
    struct Case {
        const char* schema;
        const char* name;
        bool identifier;
        std::vector<std::string> functions;  // from a HiveServer2
    };
    const Case cases[] = {
        {nullptr, "up%", false, {"upper"}},  {nullptr, "%trim", false, {"ltrim", "rtrim", "trim"}},
        {nullptr, "UPPER", true, {"upper"}}, {nullptr, "up%", true, {}},
        {"default", "upper", false, {}},  // HiveServer2's functions belong to no schema
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SQLFreeStmt(stmt, SQL_CLOSE);
        identifiers(c.identifier);
        ASSERT_EQ(SQLProcedures(stmt, nullptr, 0, text(c.schema), SQL_NTS, text(c.name), SQL_NTS),
                  SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        Rows expected;
        if (metadata)
            for (const std::string& name : c.functions)
                expected.push_back({kNull, kNull, name, kNull, kNull, kNull, kNull, "2"});  // SQL_PT_FUNCTION
        EXPECT_EQ(fetchAll(stmt), expected);
    }

    // Once the source is known (auto: by the calls above).
    SQLFreeStmt(stmt, SQL_CLOSE);
    const size_t typeInfoCalls = serverOf(GetParam().dialect).requests("GetTypeInfo").size();
    ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    std::vector<std::string> types;
    for (const dm::Row& row : fetchAll(stmt)) types.push_back(row[0] + ":" + row[1]);
    EXPECT_THAT(types, ::testing::ElementsAre("BOOLEAN:-7", "TINYINT:-6", "BIGINT:-5", "BINARY:-2", "CHAR:1",
                                              "DECIMAL:3", "INT:4", "SMALLINT:5", "FLOAT:7", "DOUBLE:8",
                                              "STRING:12", "VARCHAR:12", "DATE:91", "TIMESTAMP:93"));
    EXPECT_EQ(serverOf(GetParam().dialect).requests("GetTypeInfo").size() - typeInfoCalls,
              metadata ? 1u : 0u);
}

// Keys come from a HiveServer2's metadata calls, the first catalog call of a
// connection among them (auto decides the source for it); the listing
// commands have none.
TEST_P(CatalogSources, KeysFromTheFirstCall) {
    const bool metadata = catalog() == kNull;
    ASSERT_EQ(SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, sqlText("keyed"), SQL_NTS), SQL_SUCCESS)
        << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    Rows keys;
    for (const dm::Row& row : fetchAll(stmt)) keys.push_back({row[2], row[3], row[4]});
    EXPECT_EQ(keys, (metadata ? Rows{{"keyed", "id", "1"}} : Rows{}));
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQLForeignKeys(stmt, nullptr, 0, nullptr, 0, sqlText("keyed"), SQL_NTS, nullptr, 0, nullptr, 0,
                             nullptr, 0),
              SQL_SUCCESS)
        << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    Rows references;
    for (const dm::Row& row : fetchAll(stmt)) references.push_back({row[2], row[3], row[6], row[7]});
    EXPECT_EQ(references, (metadata ? Rows{{"keyed", "id", "keyed", "parent"}} : Rows{}));
}

INSTANTIATE_TEST_SUITE_P(EachSource, CatalogSources, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace catalogtest
