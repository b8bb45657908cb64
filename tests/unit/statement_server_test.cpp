// Execution, the wait, block fetching, cancelling and closing against a
// scripted server that lives in the test (no network).
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TVirtualTransport.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "connection/session.h"
#include "driver/text.h"
#include "statement/execute.h"
#include "statement/fetch.h"
#include "statement/get_data.h"
#include "statement_support.h"

using plexor::driver::Connection;
using plexor::driver::toWide;
using plexor::driver::WideString;
using plexor::statement::closeCursor;
using plexor::statement::executeDirect;
using plexor::statement::executePrepared;
using plexor::statement::fetchBlock;
using plexor::statement::fetchRowset;
using plexor::statement::getData;
using plexor::statement::getResultColumnCount;
using plexor::statement::getRowCount;
using plexor::statement::cancelStatement;
using plexor::statement::rowText;
using plexor::statement::prepareStatement;

using namespace stmt_test;

namespace {

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;

// Every query yields `rows` rows of (INT id, STRING text) where id counts
// from operation * 1000; blocks hold at most `cap` rows.
class ScriptedServer : public hive::TCLIServiceClient {
  public:
    explicit ScriptedServer(LoopbackTransport& wire)
        : hive::TCLIServiceClient(plexor::connection::messageProtocol(wire)) {
        wire.handler = this;
    }

    int rows = 3;
    int cap = 10000;
    bool setsMoreRows = false;
    int failingFetch = 0;  // the FetchResults call (counting from 1) answered with an exception
    bool failingSchema = false;  // GetResultSetMetadata answered with an exception
    int runningPolls = 0;
    int extraColumns = 0;  // columns after (id, text) in the schema
    std::string longName;  // the text column's name, when set
    hive::TOperationState::type finalState = hive::TOperationState::FINISHED_STATE;

    std::mutex lock;
    std::vector<std::string> statements;
    std::set<std::string> closed;
    std::set<std::string> cancelled;
    std::atomic<int> polls{0};
    int fetches = 0;

    void ExecuteStatement(hive::TExecuteStatementResp& out, const hive::TExecuteStatementReq& req) override {
        std::lock_guard<std::mutex> guard(lock);
        statements.push_back(req.statement);
        const std::string id = std::to_string(statements.size());
        out.operationHandle.operationId.guid = id;
        out.operationHandle.hasResultSet = req.statement.find("insert") == std::string::npos;
        served[id] = 0;
        pollsLeft[id] = runningPolls;
    }

    void GetOperationStatus(hive::TGetOperationStatusResp& out,
                            const hive::TGetOperationStatusReq& req) override {
        std::lock_guard<std::mutex> guard(lock);
        ++polls;
        const std::string& id = req.operationHandle.operationId.guid;
        if (cancelled.count(id) != 0) {
            out.operationState = hive::TOperationState::CANCELED_STATE;
        } else if (pollsLeft[id]-- > 0) {
            out.operationState = hive::TOperationState::RUNNING_STATE;
        } else {
            out.operationState = finalState;
            out.errorCode = 10001;
            out.errorMessage = "Table not found: nope";
        }
    }

    void GetResultSetMetadata(hive::TGetResultSetMetadataResp& out,
                              const hive::TGetResultSetMetadataReq&) override {
        if (failingSchema) throw std::runtime_error("no schema today");
        out.__isset.schema = true;  // an optional field: without it the wire carries none
        out.schema.columns = {columnDesc("id", hive::TTypeId::INT_TYPE),
                              columnDesc("text", hive::TTypeId::STRING_TYPE)};
        for (int i = 0; i < extraColumns; ++i)
            out.schema.columns.push_back(columnDesc("x", hive::TTypeId::INT_TYPE));
        if (!longName.empty()) out.schema.columns[1].columnName = longName;
    }

    void FetchResults(hive::TFetchResultsResp& out, const hive::TFetchResultsReq& req) override {
        std::lock_guard<std::mutex> guard(lock);
        ++fetches;
        if (fetches == failingFetch) throw std::runtime_error("server fell over");
        const std::string& id = req.operationHandle.operationId.guid;
        int& done = served[id];
        const int n = std::min({cap, static_cast<int>(req.maxRows), rows - done});
        std::vector<int32_t> ids;
        std::vector<std::string> texts;
        for (int i = 0; i < n; ++i) {
            ids.push_back(std::stoi(id) * 1000 + done + i);
            texts.push_back("row " + std::to_string(done + i));
        }
        done += n;
        out.__set_results(rowSet({i32Column(ids), stringColumn(texts)}));
        out.__set_hasMoreRows(setsMoreRows && done < rows);
    }

    void CloseOperation(hive::TCloseOperationResp&, const hive::TCloseOperationReq& req) override {
        std::lock_guard<std::mutex> guard(lock);
        closed.insert(req.operationHandle.operationId.guid);
    }

    void CancelOperation(hive::TCancelOperationResp&, const hive::TCancelOperationReq& req) override {
        std::lock_guard<std::mutex> guard(lock);
        cancelled.insert(req.operationHandle.operationId.guid);
    }

  private:
    static hive::TColumnDesc columnDesc(const std::string& name, hive::TTypeId::type type) {
        hive::TColumnDesc desc;
        desc.columnName = name;
        hive::TTypeEntry entry;
        entry.__set_primitiveEntry(hive::TPrimitiveTypeEntry());
        entry.primitiveEntry.type = type;
        desc.typeDesc.types = {entry};
        return desc;
    }

    std::map<std::string, int> served;
    std::map<std::string, int> pollsLeft;
};

class ServerTest : public ::testing::Test {
  protected:
    Connection conn;
    ScriptedServer* server = nullptr;
    LoopbackTransport* wire = nullptr;
    TestStmt a;
    TestStmt b;

    ServerTest() {
        openSession(false);
        a.stmt.conn = &conn;
        b.stmt.conn = &conn;
    }

    // A new session over a wire whose requests may share a write (oneStream) or not.
    void openSession(bool oneStream) {
        auto ownWire = std::make_unique<LoopbackTransport>();
        ownWire->oneStream = oneStream;
        wire = ownWire.get();
        auto client = std::make_unique<ScriptedServer>(*wire);
        server = client.get();
        conn.session = std::make_shared<plexor::connection::Session>(std::move(ownWire), std::move(client));
    }

    SQLRETURN execDirect(TestStmt& t, const std::string& text) {
        return executeDirect(t.stmt, text, "SQLExecDirectW");
    }

    // The ids of every row SQLFetch delivers, read with SQLGetData.
    std::vector<int32_t> fetchAll(TestStmt& t) {
        std::vector<int32_t> ids;
        while (fetchRowset(t.stmt) == SQL_SUCCESS) ids.push_back(idOfCurrentRow(t));
        return ids;
    }

    int32_t idOfCurrentRow(TestStmt& t) {
        int32_t id = -1;
        SQLLEN indicator = 0;
        EXPECT_EQ(getData(t.stmt, 1, SQL_C_LONG, &id, 0, &indicator), SQL_SUCCESS);
        return id;
    }
};

// Column 1 bound as an array of six ids: rowsets of six rows.
struct IdRowset {
    int32_t ids[6] = {};
    SQLLEN indicators[6] = {};
    SQLULEN fetched = 0;
    DescriptorRecord item;

    explicit IdRowset(TestStmt& t) {
        t.bind(item, 1, SQL_C_LONG, ids, 0, indicators);
        t.stmt.ard.arraySize = 6;
        t.stmt.ird.rowsProcessedPtr = &fetched;
    }
    std::vector<int32_t> first(size_t count) const { return std::vector<int32_t>(ids, ids + count); }
};

std::vector<int32_t> idsFrom(int first, int count) {
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i) ids.push_back(first + i);
    return ids;
}

// A column number is an SQLUSMALLINT below 32768: more columns are refused,
// never wrapped. A name's length is an SQLSMALLINT: a longer name (a server's
// name for a long expression) is cut at a character's start.
TEST_F(ServerTest, SchemasBeyondWhatODBCCanNumberAreRefusedAndLongNamesCut) {
    server->extraColumns = 32765;  // 32767 columns in all: the most there can be
    server->longName = std::string(32765, 'n') + "\xC3\xA9" + std::string(100, 'n');
    ASSERT_EQ(execDirect(a, "select 1"), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    EXPECT_EQ(getResultColumnCount(a.stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 32767);
    EXPECT_EQ(a.stmt.ird.resultSet->columns.at(1).name, std::string(32765, 'n'));

    server->extraColumns = 70000;
    EXPECT_EQ(execDirect(b, "select 1"), SQL_ERROR);
    EXPECT_EQ(diagnostics(b.stmt.diag).back().message,
              "The result has 70002 columns; at most 32767 can be read");
}

TEST_F(ServerTest, SendsTheCommentLineAndTheRewrittenText) {
    ASSERT_EQ(execDirect(a, "select * from `src.db`.`t`"), SQL_SUCCESS);
    EXPECT_EQ(server->statements.at(0), "--OSTREL ODBC DRIVER\nselect * from `src`.`db`.`t`");
    ASSERT_NE(a.stmt.ird.resultSet, nullptr);
    const auto& columns = a.stmt.ird.resultSet->columns;
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].sqlType, SQL_INTEGER);
    EXPECT_EQ(columns[0].isSigned, 1);
    EXPECT_EQ(columns[1].sqlType, SQL_VARCHAR);
    EXPECT_EQ(columns[1].columnSize, 4096);
    EXPECT_EQ(columns[1].typeName, "STRING");
}

TEST_F(ServerTest, BlocksShorterThanAskedDoNotEndTheResult) {
    server->rows = 25;
    server->cap = 7;
    ASSERT_EQ(execDirect(a, "select"), SQL_SUCCESS);
    EXPECT_EQ(a.stmt.rowCount, -1);  // a result set: no count of changed rows
    EXPECT_EQ(fetchAll(a), idsFrom(1000, 25));
    EXPECT_EQ(server->fetches, 5);  // 7, 7, 7, 4, then the empty block that ends it
    // The column descriptions stay whole across blocks.
    EXPECT_EQ(a.stmt.ird.resultSet->columns[0].isSigned, 1);
    EXPECT_EQ(fetchRowset(a.stmt), SQL_NO_DATA);
    EXPECT_EQ(server->fetches, 5);
}

TEST_F(ServerTest, HasMoreRowsFalseEndsTheResultOnceTheServerHasSetIt) {
    server->rows = 14;
    server->cap = 7;
    server->setsMoreRows = true;
    ASSERT_EQ(execDirect(a, "select"), SQL_SUCCESS);
    EXPECT_EQ(fetchAll(a), idsFrom(1000, 14));
    EXPECT_EQ(server->fetches, 2);
}

TEST_F(ServerTest, RowsetsSpanBlocks) {
    server->rows = 10;
    server->cap = 4;
    ASSERT_EQ(execDirect(a, "select"), SQL_SUCCESS);
    IdRowset rowset(a);
    ASSERT_EQ(fetchRowset(a.stmt), SQL_SUCCESS);
    EXPECT_EQ(rowset.fetched, 6u);
    EXPECT_EQ(rowset.first(6), idsFrom(1000, 6));
    ASSERT_EQ(fetchRowset(a.stmt), SQL_SUCCESS);
    EXPECT_EQ(rowset.fetched, 4u);
    EXPECT_EQ(rowset.first(4), idsFrom(1006, 4));
    EXPECT_EQ(fetchRowset(a.stmt), SQL_NO_DATA);
}

TEST_F(ServerTest, FailedBlockEndsTheRowsetAndTheNextFetchReadsOn) {
    server->rows = 10;
    server->cap = 4;
    server->failingFetch = 2;
    ASSERT_EQ(execDirect(a, "select"), SQL_SUCCESS);
    IdRowset rowset(a);
    EXPECT_EQ(fetchRowset(a.stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(rowset.fetched, 4u);
    EXPECT_EQ(rowset.first(4), idsFrom(1000, 4));
    // The block that held the rowset's rows was given to the failed read.
    int32_t id = 0;
    EXPECT_EQ(getData(a.stmt, 1, SQL_C_LONG, &id, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(diagnostics(a.stmt.diag).back().sqlState, "HY010");
    ASSERT_EQ(fetchRowset(a.stmt), SQL_SUCCESS);
    EXPECT_EQ(rowset.first(6), idsFrom(1004, 6));
}

TEST_F(ServerTest, TwoStatementsOfOneConnectionReadTheirOwnRows) {
    server->rows = 5;
    server->cap = 2;
    ASSERT_EQ(execDirect(a, "select a"), SQL_SUCCESS);
    ASSERT_EQ(execDirect(b, "select b"), SQL_SUCCESS);
    std::vector<int32_t> fromA, fromB;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(fetchRowset(a.stmt), SQL_SUCCESS);
        fromA.push_back(idOfCurrentRow(a));
        ASSERT_EQ(fetchRowset(b.stmt), SQL_SUCCESS);
        fromB.push_back(idOfCurrentRow(b));
    }
    EXPECT_EQ(fromA, idsFrom(1000, 5));
    EXPECT_EQ(fromB, idsFrom(2000, 5));
}

TEST_F(ServerTest, OperationsAreClosedWhenTheirResultIsReleased) {
    ASSERT_EQ(execDirect(a, "select 1"), SQL_SUCCESS);
    EXPECT_TRUE(server->closed.empty());
    ASSERT_EQ(executePrepared(a.stmt), SQL_SUCCESS);  // re-execution replaces the result
    EXPECT_EQ(server->closed, (std::set<std::string>{"1"}));
    ASSERT_EQ(closeCursor(a.stmt), SQL_SUCCESS);
    EXPECT_EQ(server->closed, (std::set<std::string>{"1", "2"}));
    EXPECT_EQ(closeCursor(a.stmt), SQL_ERROR);
    EXPECT_EQ(diagnostics(a.stmt.diag).back().sqlState, "24000");
}

TEST_F(ServerTest, WaitsThroughRunningStates) {
    server->runningPolls = 4;
    ASSERT_EQ(execDirect(a, "select"), SQL_SUCCESS);
    EXPECT_EQ(server->polls, 5);
}

TEST_F(ServerTest, FailedOperationsKeepThePreviousResult) {
    struct Case {
        hive::TOperationState::type state;
        const char* sqlState;
        int native;
        const char* message;
    };
    const std::vector<Case> cases = {
        {hive::TOperationState::ERROR_STATE, "HY000", 10001, "Table not found: nope"},
        {hive::TOperationState::UKNOWN_STATE, "04000", 0, "unknown status"},
        {hive::TOperationState::TIMEDOUT_STATE, "HYT00", -1, "query timed out"},
    };
    ASSERT_EQ(execDirect(a, "select good"), SQL_SUCCESS);
    const ResultSet* good = a.stmt.ird.resultSet.get();
    for (const Case& c : cases) {
        server->finalState = c.state;
        a.stmt.diag.records.clear();
        EXPECT_EQ(executePrepared(a.stmt), SQL_ERROR);
        const auto diags = diagnostics(a.stmt.diag);
        ASSERT_EQ(diags.size(), 1u);
        EXPECT_EQ(diags[0].sqlState, c.sqlState);
        EXPECT_EQ(diags[0].message, c.message);
        EXPECT_EQ(a.stmt.diag.records.front().nativeError, c.native);
        EXPECT_EQ(a.stmt.ird.resultSet.get(), good);
        // The failed operation is closed all the same.
        EXPECT_EQ(server->closed.count(std::to_string(server->statements.size())), 1u);
    }
}

TEST_F(ServerTest, CancelFromAnotherThreadEndsTheWait) {
    server->runningPolls = 1000000;
    std::thread canceller([&] {
        while (server->polls < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(cancelStatement(a.stmt), SQL_SUCCESS);
    });
    EXPECT_EQ(execDirect(a, "select slow"), SQL_ERROR);
    canceller.join();
    const auto diags = diagnostics(a.stmt.diag);
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0].sqlState, "HY008");
    EXPECT_EQ(diags[0].message, "query cancelled");
}

TEST_F(ServerTest, StatementWithoutRowsHasAnEmptyResult) {
    ASSERT_EQ(execDirect(a, "insert into t values (1)"), SQL_SUCCESS);
    SQLSMALLINT columns = -1;
    EXPECT_EQ(getResultColumnCount(a.stmt, &columns), SQL_SUCCESS);
    EXPECT_EQ(columns, 0);
    SQLLEN rows = 0;
    EXPECT_EQ(getRowCount(a.stmt, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, -1) << "this server reports no count";
    // Fetching from it asks the server for nothing.
    EXPECT_EQ(fetchRowset(a.stmt), SQL_NO_DATA);
    EXPECT_EQ(server->fetches, 0);
}

TEST_F(ServerTest, AnswersAreDrainedAsTextRows) {
    server->rows = 5;
    server->cap = 2;
    ASSERT_EQ(execDirect(a, "show tables"), SQL_SUCCESS);
    ResultSet answer;
    int got;
    while ((got = fetchBlock(a.stmt, answer, true)) > 0) {}
    EXPECT_EQ(got, 0);
    ASSERT_EQ(answer.rows.size(), 5u);
    EXPECT_EQ(rowText(answer.rows[4], 0), "1004");
    EXPECT_EQ(rowText(answer.rows[4], 1), "row 4");
}

// The ids of a result drained as a catalog function drains it: every block
// as text rows, up to the empty one.
std::vector<int32_t> drainedIds(TestStmt& t) {
    ResultSet answer;
    int got;
    while ((got = fetchBlock(t.stmt, answer, true)) > 0) {}
    EXPECT_EQ(got, 0) << diagnostics(t.stmt.diag).back().message;
    std::vector<int32_t> ids;
    for (const auto& row : answer.rows) ids.push_back(std::stoi(rowText(row, 0)));
    return ids;
}

// A listing command over a wire whose requests share a write asks for its
// first two blocks in the same write as its schema (over one that does not,
// for none), and every block after them in a write of its own. Its rows come
// whole and in order, whether they fit the first block or span several,
// drained as text or fetched row by row (the block ahead is then asked for
// only after the two).
TEST_F(ServerTest, ListingCommandsTakeTheirFirstTwoBlocksWithTheSchema) {
    const struct {
        bool oneStream;
        int rows;               // in blocks of at most 2
        int fetchesWithSchema;  // asked for before runCommand returns
        int writesWithSchema;   // a call sent and answered in one step the scripted server takes itself
        int fetchesInAll;
    } answers[] = {{true, 1, 2, 1, 2}, {true, 5, 2, 1, 4}, {false, 5, 0, 0, 4}};
    for (const bool asText : {true, false}) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(testing::Message() << "oneStream " << answer.oneStream << ", " << answer.rows
                                            << " rows, as text " << asText);
            closeCursor(a.stmt);
            openSession(answer.oneStream);
            server->rows = answer.rows;
            server->cap = 2;
            a.stmt.statementText = "show tables";
            ASSERT_EQ(plexor::statement::runCommand(a.stmt), SQL_SUCCESS);
            a.stmt.moreBlocks = 1;  // SQLFetch reads on, as after an execution
            EXPECT_EQ(server->fetches, answer.fetchesWithSchema);
            EXPECT_EQ(wire->writes, answer.writesWithSchema);
            EXPECT_EQ(asText ? drainedIds(a) : fetchAll(a), idsFrom(1000, answer.rows));
            EXPECT_EQ(server->fetches, answer.fetchesInAll);
            EXPECT_EQ(wire->writes - answer.writesWithSchema, answer.fetchesInAll - answer.fetchesWithSchema);
        }
    }
}

// A schema the server refuses leaves both blocks asked for with it read
// past, so the next command reads its own replies.
TEST_F(ServerTest, ARefusedSchemaLeavesTheBlocksAskedWithItReadPast) {
    openSession(true);
    server->rows = 5;
    server->cap = 2;
    a.stmt.statementText = "show tables";
    server->failingSchema = true;
    EXPECT_EQ(plexor::statement::runCommand(a.stmt), SQL_ERROR);
    const auto diags = diagnostics(a.stmt.diag);
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_NE(diags[0].message.find("no schema today"), std::string::npos) << diags[0].message;
    EXPECT_EQ(server->fetches, 2);
    EXPECT_FALSE(conn.session->transport().replyWaiting(std::chrono::milliseconds(0)));
    server->failingSchema = false;
    ASSERT_EQ(plexor::statement::runCommand(a.stmt), SQL_SUCCESS);
    EXPECT_EQ(drainedIds(a), idsFrom(2000, 5));
}

TEST_F(ServerTest, PrepareAndExecuteRefuseBadCalls) {
    EXPECT_EQ(prepareStatement(a.stmt, std::nullopt, "SQLPrepare"), SQL_ERROR);
    EXPECT_EQ(executePrepared(a.stmt), SQL_ERROR);
    const auto diags = diagnostics(a.stmt.diag);
    ASSERT_EQ(diags.size(), 2u);
    EXPECT_EQ(diags[0].sqlState, "HY009");
    EXPECT_EQ(diags[0].message, "SQLPrepare - bad params");  // the text of its message box
    EXPECT_EQ(diags[1].sqlState, "HY010");
    EXPECT_EQ(diags[1].message, "No prepared stmt");
    EXPECT_TRUE(server->statements.empty());
}

}  // namespace
