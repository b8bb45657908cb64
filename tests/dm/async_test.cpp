// Asynchronous execution through the Driver Manager, as an application with
// an event loop drives it: SQL_ATTR_ASYNC_ENABLE, SQL_STILL_EXECUTING and the
// calls that follow it, on statements the test server makes slow.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dm_connection.h"

namespace {

using dm::exec;
using dm::Rows;
using dm::sqlText;

constexpr const char* kThreeRows = "select 1 as n union all select 2 union all select 3";

// Repeats call while it answers SQL_STILL_EXECUTING, as an event loop would
// (with a pause of its own between calls), for at most 20 s; the last answer.
// stillAnswers counts the SQL_STILL_EXECUTING answers.
SQLRETURN untilDone(const std::function<SQLRETURN()>& call, int* stillAnswers = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    SQLRETURN rc = call();
    while (rc == SQL_STILL_EXECUTING && std::chrono::steady_clock::now() < deadline) {
        if (stillAnswers != nullptr) ++*stillAnswers;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        rc = call();
    }
    return rc;
}

SQLRETURN asyncOn(SQLHSTMT stmt) {
    return SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_ON), 0);
}

SQLRETURN execDirect(SQLHSTMT stmt, const std::string& sql) {
    return SQLExecDirect(stmt, sqlText(sql.c_str()), SQL_NTS);
}

// Every row left, each SQLFetch repeated while it answers SQL_STILL_EXECUTING.
Rows fetchAllAsync(SQLHSTMT stmt, int* stillAnswers = nullptr) {
    Rows rows;
    SQLRETURN rc;
    while ((rc = untilDone([&] { return SQLFetch(stmt); }, stillAnswers)) == SQL_SUCCESS)
        rows.push_back(dm::rowText(stmt));
    EXPECT_EQ(rc, SQL_NO_DATA) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    return rows;
}

const Rows kExpectedRows = {{"1"}, {"2"}, {"3"}};

class AsyncTest : public dm::ConnectedTest {
  protected:
    static void SetUpTestSuite() {
        dm::ConnectedTest::SetUpTestSuite();
        startServer(recordingOptions());
    }
    void SetUp() override {
        dm::ConnectedTest::SetUp();
        ASSERT_EQ(asyncOn(stmt), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    }
    std::string state() const { return dm::firstState(SQL_HANDLE_STMT, stmt); }
};

TEST_F(AsyncTest, TheDriverSaysItExecutesStatementsAsynchronously) {
    SQLUINTEGER mode = 0;
    ASSERT_EQ(SQLGetInfo(dbc, SQL_ASYNC_MODE, &mode, sizeof mode, nullptr), SQL_SUCCESS);
    EXPECT_EQ(mode, SQL_AM_STATEMENT);
    SQLUINTEGER most = 99;
    ASSERT_EQ(SQLGetInfo(dbc, SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, &most, sizeof most, nullptr), SQL_SUCCESS);
    EXPECT_EQ(most, 0u);  // no limit
}

// A slow statement, run directly and prepared: the first call starts it and
// polls once, each later call makes one poll (the server answers polls at
// once here, so the calls count the polls), and the last one succeeds with
// the rows, as the synchronous call would.
TEST_F(AsyncTest, ASlowStatementAnswersStillExecutingUntilItHasRun) {
    const std::string sql = std::string("-- plexor:sleep 500\n") + kThreeRows;
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "SQLPrepare, SQLExecute" : "SQLExecDirect");
        // A statement of its own: unixODBC refuses SQLFreeStmt after an
        // asynchronous SQLFetch that ended with SQL_NO_DATA.
        const SQLHSTMT stmt = newStatement();
        ASSERT_EQ(asyncOn(stmt), SQL_SUCCESS);
        if (prepared) ASSERT_EQ(SQLPrepare(stmt, sqlText(sql.c_str()), SQL_NTS), SQL_SUCCESS);
        const size_t pollsBefore = server().requests("GetOperationStatus").size();
        const auto call = [&] { return prepared ? SQLExecute(stmt) : execDirect(stmt, sql); };
        ASSERT_EQ(call(), SQL_STILL_EXECUTING) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        int still = 0;
        ASSERT_EQ(untilDone(call, &still), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        EXPECT_GE(still, 2);
        EXPECT_EQ(server().requests("GetOperationStatus").size() - pollsBefore, static_cast<size_t>(still + 2));
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
        EXPECT_EQ(columns, 1);
        EXPECT_EQ(fetchAllAsync(stmt), kExpectedRows);
    }
}

// One thread drives a statement on each of three connections (asynchronous
// for the connection's statements) by polling them in turn.
TEST_F(AsyncTest, StatementsOnSeveralConnectionsPolledInTurnGetTheirOwnRows) {
    struct Running {
        std::unique_ptr<dm::Connection> conn = std::make_unique<dm::Connection>();
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        std::string sql;
        SQLRETURN rc = SQL_STILL_EXECUTING;
    };
    std::vector<Running> running(3);
    for (size_t i = 0; i < running.size(); ++i) {
        Running& r = running[i];
        ASSERT_TRUE(SQL_SUCCEEDED(r.conn->driverConnect(dm::driverString(server()))));
        ASSERT_EQ(SQLSetConnectAttr(r.conn->dbc, SQL_ATTR_ASYNC_ENABLE,
                                    reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_ON), 0),
                  SQL_SUCCESS);
        r.stmt = r.conn->newStatement();
        r.sql = "-- plexor:sleep " + std::to_string(200 + 100 * i) + "\nselect " + std::to_string(10 + i);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (bool anyRunning = true; anyRunning && std::chrono::steady_clock::now() < deadline;) {
        anyRunning = false;
        for (Running& r : running) {
            if (r.rc == SQL_STILL_EXECUTING) r.rc = execDirect(r.stmt, r.sql);
            anyRunning = anyRunning || r.rc == SQL_STILL_EXECUTING;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (size_t i = 0; i < running.size(); ++i) {
        ASSERT_EQ(running[i].rc, SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, running[i].stmt);
        EXPECT_EQ(fetchAllAsync(running[i].stmt), Rows{{std::to_string(10 + i)}});
    }
}

TEST_F(AsyncTest, CancelEndsTheExecutionOnTheServerAndTheNextCallFailsWithHY008) {
    const std::string sql = "-- plexor:sleep 30000\nselect 1";
    ASSERT_EQ(execDirect(stmt, sql), SQL_STILL_EXECUTING);
    ASSERT_EQ(execDirect(stmt, sql), SQL_STILL_EXECUTING);
    const size_t cancelsBefore = server().requests("CancelOperation").size();
    EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
    EXPECT_EQ(server().requests("CancelOperation").size(), cancelsBefore + 1);
    EXPECT_EQ(execDirect(stmt, sql), SQL_ERROR);
    EXPECT_EQ(state(), "HY008");
    // The statement runs the next one as usual.
    ASSERT_EQ(untilDone([&] { return execDirect(stmt, kThreeRows); }), SQL_SUCCESS);
    EXPECT_EQ(fetchAllAsync(stmt), kExpectedRows);
}

// While a statement executes asynchronously, the Driver Manager refuses its
// other functions; SQLDisconnect it lets through, and the driver refuses it.
TEST_F(AsyncTest, OtherCallsWhileExecutingAreSequenceErrors) {
    const std::string sql = "-- plexor:sleep 30000\nselect 1";
    ASSERT_EQ(execDirect(stmt, sql), SQL_STILL_EXECUTING);
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    EXPECT_EQ(state(), "HY010");
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_ERROR);
    EXPECT_EQ(state(), "HY010");
    EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_DBC, dbc), "HY010");
    // The connection is still there: the statement is cancelled and ends.
    EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
    EXPECT_EQ(execDirect(stmt, sql), SQL_ERROR);
    EXPECT_EQ(state(), "HY008");
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
}

// What ends an execution on the server arrives with the last call, as from
// the synchronous call.
TEST_F(AsyncTest, AFailureDuringExecutionArrivesOnTheFinalCall) {
    struct Case {
        const char* name;
        std::string sql;
        SQLULEN queryTimeout;
        const char* state;
    };
    const std::vector<Case> cases = {
        {"server error", "-- plexor:sleep 200\n-- plexor:end ERROR 7 42S02 no such table\nselect 1", 0, "42S02"},
        {"query timeout", "-- plexor:sleep 30000\nselect 1", 1, "HYT00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(c.queryTimeout), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(execDirect(stmt, c.sql), SQL_STILL_EXECUTING);
        EXPECT_EQ(untilDone([&] { return execDirect(stmt, c.sql); }), SQL_ERROR);
        EXPECT_EQ(state(), c.state);
    }
}

// Each block comes late and alone. The first is asked for by the first
// fetch, which waits for it; each fetch after it needs the block read ahead
// meanwhile, and answers SQL_STILL_EXECUTING until it has come, then the row.
TEST_F(AsyncTest, AFetchWaitingForASlowBlockAnswersStillExecuting) {
    const std::string sql = std::string("-- plexor:fetch-delay 200\n-- plexor:fetch-limit 1\n") + kThreeRows;
    ASSERT_EQ(untilDone([&] { return execDirect(stmt, sql); }), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(dm::rowText(stmt), kExpectedRows[0]);
    for (size_t row = 1; row < kExpectedRows.size(); ++row) {
        ASSERT_EQ(SQLFetch(stmt), SQL_STILL_EXECUTING);
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, nullptr, 0, nullptr), SQL_ERROR);  // the Driver Manager: HY010
        ASSERT_EQ(untilDone([&] { return SQLFetch(stmt); }), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(dm::rowText(stmt), kExpectedRows[row]);
    }
    EXPECT_EQ(untilDone([&] { return SQLFetch(stmt); }), SQL_NO_DATA);
}

// A statement with parameter markers answers SQL_STILL_EXECUTING while its
// first operation runs: one row, and an array of rows sent as one statement.
TEST_F(AsyncTest, AStatementWithParametersAnswersStillExecutingWhileItRuns) {
    const SQLHSTMT setup = newStatement();
    exec(setup, "drop table if exists async_params");
    exec(setup, "create table async_params (n integer)");
    SQLINTEGER values[3] = {7, 8, 9};
    SQLUSMALLINT statuses[3] = {};
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, nullptr),
              SQL_SUCCESS);
    const std::string select = "-- plexor:sleep 300\nselect ? + 1";
    ASSERT_EQ(execDirect(stmt, select), SQL_STILL_EXECUTING) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(untilDone([&] { return execDirect(stmt, select); }), SQL_SUCCESS)
        << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(fetchAllAsync(stmt), Rows{{"8"}});
    // A statement of its own: unixODBC refuses SQLPrepare after an
    // asynchronous SQLFetch that ended with SQL_NO_DATA.
    const SQLHSTMT rows = newStatement();
    ASSERT_EQ(asyncOn(rows), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(rows, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(rows, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(rows, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0), SQL_SUCCESS);
    const std::string insert = "-- plexor:sleep 300\ninsert into async_params values (?)";
    ASSERT_EQ(SQLPrepare(rows, sqlText(insert.c_str()), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(rows), SQL_STILL_EXECUTING) << dm::diagnostics(SQL_HANDLE_STMT, rows);
    ASSERT_EQ(untilDone([&] { return SQLExecute(rows); }), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, rows);
    for (SQLUSMALLINT status : statuses) EXPECT_EQ(status, SQL_PARAM_SUCCESS);
    exec(setup, "select n from async_params order by n");
    EXPECT_EQ(dm::fetchAll(setup), (Rows{{"7"}, {"8"}, {"9"}}));
}

// The catalog functions on a server whose listing commands and metadata
// calls each run 30 ms.
class AsyncCatalogTest : public dm::ConnectedTest {
  protected:
    static void SetUpTestSuite() {
        dm::ConnectedTest::SetUpTestSuite();
        plexor::test::TestServerOptions options = recordingOptions();
        options.extraArgs.insert(options.extraArgs.end(), {"--catalog-delay-ms", "30"});
        startServer(options);
    }
    // A statement on a new connection that reads the catalog from source, with
    // asynchronous execution on or off.
    SQLHSTMT statementReading(const std::string& source, bool async) {
        auto& conn = connections_.emplace_back(std::make_unique<dm::Connection>());
        EXPECT_TRUE(SQL_SUCCEEDED(conn->driverConnect(dm::driverString(server()) + ";CATALOGSOURCE=" + source)))
            << conn->diag();
        const SQLHSTMT stmt = conn->newStatement();
        if (async) EXPECT_EQ(asyncOn(stmt), SQL_SUCCESS);
        return stmt;
    }
    std::vector<std::unique_ptr<dm::Connection>> connections_;
};

using CatalogCall = std::function<SQLRETURN(SQLHSTMT)>;

SQLCHAR* nameOrNull(const char* name) { return name != nullptr ? sqlText(name) : nullptr; }

// The table all_types, in any schema (the listing commands look for it with
// some 50 commands) or in the schema default (the metadata calls' one call).
CatalogCall tablesCall(const char* catalog, const char* schema) {
    return [=](SQLHSTMT stmt) {
        return SQLTables(stmt, nameOrNull(catalog), SQL_NTS, nameOrNull(schema), SQL_NTS, sqlText("all_types"),
                         SQL_NTS, nullptr, 0);
    };
}

CatalogCall columnsCall(const char* catalog, const char* schema) {
    return [=](SQLHSTMT stmt) {
        return SQLColumns(stmt, nameOrNull(catalog), SQL_NTS, nameOrNull(schema), SQL_NTS, sqlText("all_types"),
                          SQL_NTS, nullptr, 0);
    };
}

const CatalogCall kListedTables = tablesCall(nullptr, nullptr);

// Each call that waits on the server answers SQL_STILL_EXECUTING while its
// operation runs, and its last call answers the rows the synchronous call does.
TEST_F(AsyncCatalogTest, CatalogCallsAnswerStillExecutingUntilTheServerHasAnswered) {
    struct Case {
        const char* name;
        const char* source;
        CatalogCall call;
        bool rows;  // all_types has no keys
    };
    const CatalogCall primaryKeys = [](SQLHSTMT stmt) {
        return SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, sqlText("all_types"), SQL_NTS);
    };
    const CatalogCall foreignKeys = [](SQLHSTMT stmt) {
        return SQLForeignKeys(stmt, nullptr, 0, nullptr, 0, sqlText("all_types"), SQL_NTS, nullptr, 0, nullptr,
                              0, nullptr, 0);
    };
    const std::vector<Case> cases = {
        {"SQLTables, listing commands", "listing", kListedTables, true},
        {"SQLColumns, listing commands", "listing", columnsCall(nullptr, nullptr), true},
        {"SQLTables, metadata calls", "metadata", tablesCall(nullptr, "default"), true},
        {"SQLColumns, metadata calls", "metadata", columnsCall(nullptr, "default"), true},
        {"SQLPrimaryKeys", "metadata", primaryKeys, false},
        {"SQLForeignKeys", "metadata", foreignKeys, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SQLHSTMT sync = statementReading(c.source, false);
        ASSERT_EQ(c.call(sync), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, sync);
        const Rows expected = dm::fetchAll(sync);
        EXPECT_EQ(!expected.empty(), c.rows);
        const SQLHSTMT async = statementReading(c.source, true);
        ASSERT_EQ(c.call(async), SQL_STILL_EXECUTING) << dm::diagnostics(SQL_HANDLE_STMT, async);
        int still = 0;
        ASSERT_EQ(untilDone([&] { return c.call(async); }, &still), SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, async);
        EXPECT_GE(still, 2);
        EXPECT_EQ(fetchAllAsync(async), expected);
    }
}

// SQLCancel while a catalog call waits: the next call fails with HY008, and
// the statement answers the call again afterwards.
TEST_F(AsyncCatalogTest, CancelEndsAWaitingCatalogCallWithHY008) {
    const std::vector<std::pair<const char*, CatalogCall>> sources = {
        {"listing", kListedTables}, {"metadata", tablesCall(nullptr, "default")}};
    for (const auto& [source, tablesCall] : sources) {
        SCOPED_TRACE(source);
        const SQLHSTMT stmt = statementReading(source, true);
        ASSERT_EQ(tablesCall(stmt), SQL_STILL_EXECUTING);
        EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_ERROR);
        EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "HY010");
        EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
        EXPECT_EQ(tablesCall(stmt), SQL_ERROR);
        EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "HY008");
        ASSERT_EQ(untilDone([&] { return tablesCall(stmt); }), SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        EXPECT_FALSE(fetchAllAsync(stmt).empty());
    }
}

TEST_F(AsyncTest, NotificationAndConnectionLevelAsynchronyAreRefused) {
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_STMT_EVENT, reinterpret_cast<SQLPOINTER>(1), 0), SQL_ERROR);
    EXPECT_EQ(state(), "HYC00");
    EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE,
                                reinterpret_cast<SQLPOINTER>(SQL_ASYNC_DBC_ENABLE_ON), 0),
              SQL_ERROR);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_DBC, dbc), "HYC00");
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(7), 0), SQL_ERROR);
    EXPECT_EQ(state(), "HY024");
}

}  // namespace
