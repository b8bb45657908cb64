// The Driver Manager loads the driver when a connection is attempted, reaches
// its allocation functions, and frees what it allocated.
#include <string>

#include <gtest/gtest.h>

#include "dm_fixture.h"

namespace {

class DriverLoad : public dm::DriverManagerTest {};

TEST_F(DriverLoad, ConnectAttemptLoadsTheDriverAndEverythingIsFreed) {
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_SUCCESS);
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);

    // Nothing listens on port 1 of the loopback address, so the attempt fails
    // whether or not the driver can connect yet; the driver is loaded either way.
    std::string connect = "DRIVER={Plexor};SERVER=127.0.0.1;PORT=1;UID=tester;PWD=never-in-the-log";
    SQLCHAR out[512];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS, out,
                                    sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_FALSE(dm::firstState(SQL_HANDLE_DBC, dbc).empty()) << "a failed connect must say why";

    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);

    dm::Sandbox& sandbox = dm::Sandbox::get();
    std::string log = sandbox.logText();
    EXPECT_NE(log.find("Log start: "), std::string::npos) << "the driver was not loaded:\n" << log;
    size_t envAllocs = sandbox.logCount("SQLAllocHandle-SQL_HANDLE_ENV called");
    size_t connAllocs = sandbox.logCount("SQLAllocHandle-SQL_HANDLE_DBC called");
    EXPECT_GE(envAllocs, 1u) << log;
    EXPECT_GE(connAllocs, 1u) << log;
    EXPECT_EQ(sandbox.logCount("_SQLFreeEnv ended"), envAllocs) << log;
    EXPECT_EQ(sandbox.logCount("_SQLFreeConnect ended"), connAllocs) << log;
    EXPECT_EQ(log.find("never-in-the-log"), std::string::npos) << "the password reached the log";
}

}  // namespace
