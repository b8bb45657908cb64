// A close nobody waits for goes out with the next request on the connection
// (binary transports; over HTTP at once): against vendrel-testserver's record
// of the requests, through the Driver Manager, over SASL frames, unframed
// Thrift and HTTP.
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dm_connection.h"

namespace {

using plexor::test::TestServer;
using plexor::test::TestServerOptions;

struct TransportCase {
    const char* name;
    std::vector<std::string> serverArguments;
    const char* settings;  // added to the driver string
    bool oneStream;        // requests can share a write
};

const TransportCase kTransports[] = {
    {"SaslFrames", {}, "", true},
    {"Unframed", {"--sasl-mechanism", "NONE"}, ";AUTHMECH=NONE", true},
    {"Http", {"--transport", "http"}, ";TRANSPORTMODE=http", false},
};

// The value of key in a recorded request (a JSON line); empty when it has none.
std::string field(const std::string& line, const std::string& key) {
    const std::string start = "\"" + key + "\":\"";
    const size_t at = line.find(start);
    if (at == std::string::npos) return "";
    const size_t from = at + start.size();
    return line.substr(from, line.find('"', from) - from);
}

class HeldCloseTest : public dm::DriverManagerTest, public ::testing::WithParamInterface<TransportCase> {
  protected:
    // One recording server per transport, for the whole program.
    TestServer& server() {
        static std::map<std::string, std::unique_ptr<TestServer>> servers;
        std::unique_ptr<TestServer>& started = servers[GetParam().name];
        if (!started) {
            TestServerOptions options;
            options.record = true;
            options.extraArgs = GetParam().serverArguments;
            options.extraArgs.insert(options.extraArgs.end(), {"--long-poll-ms", "0"});
            started = std::make_unique<TestServer>(options);
        }
        return *started;
    }

    // Each request waits at most 10 s for its reply.
    std::string connectString() { return dm::driverString(server()) + GetParam().settings + ";CONNECTIONTIMEOUT=10"; }

    void SetUp() override {
        ASSERT_TRUE(SQL_SUCCEEDED(connection.driverConnect(connectString()))) << connection.diag();
    }

    // The requests recorded after the first `since`, but the HTTP server's
    // line for each POST ("http").
    std::vector<std::string> requestsSince(size_t since) {
        const std::vector<std::string> all = server().requests();
        std::vector<std::string> calls;
        std::copy_if(all.begin() + static_cast<std::ptrdiff_t>(since), all.end(), std::back_inserter(calls),
                     [](const std::string& request) { return field(request, "op") != "http"; });
        return calls;
    }

    dm::Connection connection;
};

std::vector<std::string> operationsOf(const std::vector<std::string>& requests) {
    std::vector<std::string> operations;
    for (const std::string& request : requests) operations.push_back(field(request, "op"));
    return operations;
}

// Single-row INSERTs as pyodbc runs them (the cursor closed before each
// execution), then SQLDisconnect: each close reaches the server, in the
// order of the requests, before the next execution and before CloseSession.
TEST_P(HeldCloseTest, ClosesKeepTheirPlaceUpToCloseSession) {
    SQLHSTMT stmt = connection.newStatement();
    dm::exec(stmt, "create table if not exists held_close (x int)");
    const size_t since = server().requests().size();
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &value, 0, &length),
              SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(stmt, dm::sqlText("insert into held_close values (?)"), SQL_NTS), SQL_SUCCESS);
    for (value = 1; value <= 3; ++value) {
        ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
        ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    }
    ASSERT_EQ(connection.disconnect(), SQL_SUCCESS);
    // The polls, as many as each INSERT takes, left out.
    std::vector<std::string> requests = requestsSince(since);
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [](const std::string& request) {
                                      return field(request, "op") == "GetOperationStatus";
                                  }),
                   requests.end());
    // First the close of the CREATE (SQLPrepare released its result).
    EXPECT_EQ(
        operationsOf(requests),
        (std::vector<std::string>{"CloseOperation", "ExecuteStatement", "CloseOperation", "ExecuteStatement",
                                  "CloseOperation", "ExecuteStatement", "CloseOperation", "CloseSession"}));
    for (size_t i = 1; i + 1 < requests.size(); i += 2)
        EXPECT_EQ(field(requests[i + 1], "operation"), field(requests[i], "operation")) << requests[i + 1];
}

// The server would keep the rows of a result left unread until the next
// request: its close goes at once.
TEST_P(HeldCloseTest, AResultLeftUnreadIsClosedAtOnce) {
    SQLHSTMT unread = connection.newStatement();
    dm::exec(unread, "select * from plexor_synthetic(5000)");
    ASSERT_EQ(SQLFetch(unread), SQL_SUCCESS);
    const size_t since = server().requests().size();
    ASSERT_EQ(SQLCloseCursor(unread), SQL_SUCCESS);
    // (The block asked for ahead may be recorded after since.)
    const std::vector<std::string> operations = operationsOf(requestsSince(since));
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "CloseOperation"), 1);
}

// A child process (fork) never sends the close its parent held: the parent
// does, once, with its own next request. The child's statement on the
// inherited connection fails (fork_test.cpp) while the parent waits for it.
TEST_P(HeldCloseTest, AChildProcessLeavesItsParentsCloseAlone) {
    SQLHSTMT parent = connection.newStatement();
    SQLHSTMT child = connection.newStatement();
    dm::exec(parent, "create table if not exists held_close (x int)");
    const std::string created = field(server().requests("ExecuteStatement").back(), "operation");
    ASSERT_EQ(SQLFreeStmt(parent, SQL_CLOSE), SQL_SUCCESS);
    const pid_t forked = fork();
    ASSERT_GE(forked, 0);
    if (forked == 0) {
        const SQLRETURN ran = SQLExecDirect(child, dm::sqlText("select 1"), SQL_NTS);
        _exit(ran == SQL_ERROR ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(forked, &status, 0), forked);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    dm::exec(parent, "select 2");
    size_t closes = 0;
    for (const std::string& request : server().requests("CloseOperation"))
        if (field(request, "operation") == created) ++closes;
    EXPECT_EQ(closes, 1u);
}

// A close held back when SQLCancel cancels an asynchronous execution of
// another statement goes out before the cancel, and the connection goes on.
TEST_P(HeldCloseTest, AHeldCloseGoesBeforeACancel) {
    SQLHSTMT closing = connection.newStatement();
    SQLHSTMT running = connection.newStatement();
    dm::exec(closing, "select 1");
    ASSERT_EQ(
        SQLSetStmtAttr(running, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_ON), 0),
        SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(running, dm::sqlText("-- plexor:sleep 3000\nselect 2"), SQL_NTS),
              SQL_STILL_EXECUTING);
    const size_t since = server().requests().size();
    ASSERT_EQ(SQLFreeStmt(closing, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(SQLCancel(running), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(running, dm::sqlText("-- plexor:sleep 3000\nselect 2"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, running), "HY008");
    // (The cancelled execution's own close follows, held or at once.)
    std::vector<std::string> operations = operationsOf(requestsSince(since));
    operations.resize(2);
    EXPECT_EQ(operations, (std::vector<std::string>{"CloseOperation", "CancelOperation"}));
    dm::exec(closing, "select 3");
    EXPECT_EQ(SQLFetch(closing), SQL_SUCCESS);
    EXPECT_EQ(dm::cellText(closing, 1), "3");
}

// Over HTTP each request is a POST of its own, so nothing is sent together.
class HeldCloseOneStreamTest : public HeldCloseTest {};

std::vector<TransportCase> oneStreamTransports() {
    std::vector<TransportCase> cases;
    for (const TransportCase& transport : kTransports)
        if (transport.oneStream) cases.push_back(transport);
    return cases;
}

// Every table SQLTables lists on a connection.
dm::Rows allTables(dm::Connection& on) {
    SQLHSTMT tables = on.newStatement();
    EXPECT_EQ(SQLTables(tables, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << dm::diagnostics(SQL_HANDLE_STMT, tables);
    return dm::fetchAll(tables);
}

// A catalog call through the listing commands: each command's schema is
// followed by the FetchResults of its first two blocks, every block is of
// the command executed last, and so is every close (it goes with the next
// command's ExecuteStatement). With blocks of two rows, which many of the
// commands' answers span several of, SQLTables lists the same rows.
TEST_P(HeldCloseOneStreamTest, ListingCommandsAskForTheSchemaWithTheFirstTwoBlocks) {
    const dm::Rows listed = allTables(connection);
    ASSERT_GT(listed.size(), 10u);
    dm::Connection smallBlocks;
    ASSERT_TRUE(SQL_SUCCEEDED(smallBlocks.driverConnect(connectString() + ";ROWSFETCHEDPERBLOCK=2")))
        << smallBlocks.diag();
    const size_t since = server().requests().size();
    EXPECT_EQ(allTables(smallBlocks), listed);
    const std::vector<std::string> requests = requestsSince(since);
    std::string executed;
    std::map<std::string, size_t> fetches;  // of each operation
    size_t schemas = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        const std::string op = field(requests[i], "op");
        if (op == "ExecuteStatement") executed = field(requests[i], "operation");
        if (op == "FetchResults" || op == "CloseOperation")
            EXPECT_EQ(field(requests[i], "operation"), executed) << requests[i];
        if (op == "FetchResults") ++fetches[executed];
        if (op != "GetResultSetMetadata") continue;
        ++schemas;
        ASSERT_LT(i + 2, requests.size());
        EXPECT_EQ(operationsOf({requests[i + 1], requests[i + 2]}),
                  (std::vector<std::string>{"FetchResults", "FetchResults"}));
    }
    EXPECT_GT(schemas, 10u);
    const auto most = std::max_element(fetches.begin(), fetches.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    ASSERT_NE(most, fetches.end());
    EXPECT_GT(most->second, 3u) << "an answer of several blocks";
}

std::string transportName(const ::testing::TestParamInfo<TransportCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Transports, HeldCloseTest, ::testing::ValuesIn(kTransports), transportName);
INSTANTIATE_TEST_SUITE_P(Transports, HeldCloseOneStreamTest, ::testing::ValuesIn(oneStreamTransports()),
                         transportName);

}  // namespace
