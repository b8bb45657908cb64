// A child process (fork) inherits its parent's connections but cannot use
// them: every call that needs the server fails at once with 08S01, and
// disconnecting sends nothing, while the parent reads on as if there had been
// no child. Through the Driver Manager, against the test server's record.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dm_connection.h"

namespace {

constexpr const char* kInherited = "connection inherited across fork()";
constexpr int kRows = 5000;  // many blocks of the first block's 64 rows

struct ForkCase {
    const char* name;
    bool blockReadAhead;  // fork while the parent's next block is being read ahead
};

const ForkCase kCases[] = {{"Idle", false}, {"WhileABlockIsReadAhead", true}};

// The exit status of child, or -1 when it has not ended within 10 s (it is
// killed then).
int exitStatusWithin10s(pid_t child) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the last call on handle failed with 08S01 saying the connection was inherited.
bool refusedAsInherited(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle) {
    return result == SQL_ERROR && dm::firstState(handleType, handle) == "08S01" &&
           dm::diagnostics(handleType, handle).find(kInherited) != std::string::npos;
}

// What the child does with what it inherited; its exit status says which step failed.
[[noreturn]] void runChild(SQLHDBC dbc, SQLHSTMT reading) {
    SQLHSTMT other = SQL_NULL_HSTMT;
    if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other) != SQL_SUCCESS) _exit(2);
    if (!refusedAsInherited(SQLExecDirect(other, dm::sqlText("select 1"), SQL_NTS), SQL_HANDLE_STMT, other))
        _exit(3);
    // The rows of the block at hand are in memory; the next block is not.
    SQLRETURN fetched = SQL_SUCCESS;
    for (int row = 0; row < kRows && fetched == SQL_SUCCESS; ++row) fetched = SQLFetch(reading);
    if (!refusedAsInherited(fetched, SQL_HANDLE_STMT, reading)) _exit(4);
    if (SQLDisconnect(dbc) != SQL_SUCCESS) _exit(5);
    if (SQLFreeHandle(SQL_HANDLE_DBC, dbc) != SQL_SUCCESS) _exit(6);
    _exit(0);
}

class ForkTest : public dm::ConnectedTest, public ::testing::WithParamInterface<ForkCase> {
  protected:
    static void SetUpTestSuite() {
        DriverManagerTest::SetUpTestSuite();
        startServer(recordingOptions());
    }

    // The requests recorded but the blocks asked for (the parent's block read
    // ahead may be recorded after the fork).
    static size_t requestsButBlocks() {
        return server().requests().size() - server().requests("FetchResults").size();
    }
};

// The parent has read the first row of a result of many blocks (and, in the
// read-ahead case, its next block is still on its way: each block comes
// 300 ms late), then forks. The child's calls fail, it disconnects and ends
// within 10 s, sending nothing; the parent then reads every row in order and
// runs its next statement.
TEST_P(ForkTest, TheChildCannotUseTheConnectionAndTheParentGoesOn) {
    const std::string delay = GetParam().blockReadAhead ? "-- plexor:fetch-delay 300\n" : "";
    dm::exec(stmt, delay + "select * from plexor_synthetic(" + std::to_string(kRows) + ")");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    if (!GetParam().blockReadAhead) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t before = requestsButBlocks();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) runChild(dbc, stmt);
    EXPECT_EQ(exitStatusWithin10s(child), 0);
    EXPECT_EQ(requestsButBlocks(), before);

    std::string first = dm::cellText(stmt, 1);
    int rows = 1;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        EXPECT_EQ(dm::cellText(stmt, 1), std::to_string(std::stoi(first) + rows));
        ++rows;
    }
    EXPECT_EQ(rows, kRows);
    ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
    dm::exec(stmt, "select 2");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(dm::cellText(stmt, 1), "2");
}

INSTANTIATE_TEST_SUITE_P(States, ForkTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ForkCase>& info) { return info.param.name; });

}  // namespace
