#pragma once
// A test server answering listing commands from a catalog file the tests
// write, a connection to it through the Driver Manager, and the ways the
// catalog tests read results and the commands the server received.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dm_fixture.h"
#include "test_server.h"

namespace catalogtest {

// The cell text NULL reads as.
inline const std::string kNull = "NULL";
using Rows = std::vector<std::vector<std::string>>;

// Every row of the statement's result, each cell read with SQLGetData as
// SQL_C_CHAR; NULL cells read as kNull.
inline Rows fetchAll(SQLHSTMT stmt) {
    SQLSMALLINT columns = 0;
    EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
    Rows rows;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        std::vector<std::string>& row = rows.emplace_back();
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            char cell[1024];
            SQLLEN indicator = 0;
            EXPECT_EQ(SQLGetData(stmt, c, SQL_C_CHAR, cell, sizeof cell, &indicator), SQL_SUCCESS)
                << dm::diagnostics(SQL_HANDLE_STMT, stmt);
            row.push_back(indicator == SQL_NULL_DATA ? kNull : std::string(cell));
        }
    }
    EXPECT_EQ(rc, SQL_NO_DATA) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    return rows;
}

// The value of the "statement" member of a recorded request, unescaped.
inline std::string recordedStatement(const std::string& line) {
    const std::string key = "\"statement\":\"";
    size_t at = line.find(key);
    if (at == std::string::npos) return "";
    std::string text;
    for (at += key.size(); at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\' || at + 1 >= line.size()) {
            text += line[at];
            continue;
        }
        char escaped = line[++at];
        if (escaped == 'n') text += '\n';
        else if (escaped == 'r') text += '\r';
        else if (escaped == 't') text += '\t';
        else if (escaped == 'u') {
            text += static_cast<char>(std::stoi(line.substr(at + 1, 4), nullptr, 16));
            at += 4;
        } else text += escaped;
    }
    return text;
}

// One server per test suite, started from the catalog text the suite names,
// and one connected statement per test.
class CatalogServerTest : public dm::DriverManagerTest {
protected:
    static void startServer(const std::string& catalogJson) {
        folder_ = plexor::test::makeTempFolder("plexor-catalog-");
        const std::string path = folder_ + "/catalog.json";
        std::ofstream(path) << catalogJson;
        plexor::test::TestServerOptions options;
        options.catalog = path;
        options.record = true;
        server_ = std::make_unique<plexor::test::TestServer>(options);
    }
    static void TearDownTestSuite() {
        server_.reset();
        std::remove((folder_ + "/catalog.json").c_str());
        rmdir(folder_.c_str());
    }

    void SetUp() override {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        std::string connect = "DRIVER={Plexor};SERVER=127.0.0.1;PORT=" + std::to_string(server_->port()) +
                              ";UID=tester;PWD=secret";
        SQLCHAR out[512];
        SQLSMALLINT outLength = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()),
                                                   SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT)))
            << dm::diagnostics(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        commandsSeen_ = server_->requests("ExecuteStatement").size();
    }
    void TearDown() override {
        if (stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc != SQL_NULL_HDBC) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // The statements the server received since the last call (or the test's
    // start), without the driver's comment line.
    std::vector<std::string> newCommands() {
        const std::vector<std::string> lines = server_->requests("ExecuteStatement");
        std::vector<std::string> commands;
        const std::string comment = "--OSTREL ODBC DRIVER\n";
        for (size_t i = commandsSeen_; i < lines.size(); ++i) {
            std::string statement = recordedStatement(lines[i]);
            EXPECT_EQ(statement.compare(0, comment.size(), comment), 0) << statement;
            commands.push_back(statement.substr(std::min(comment.size(), statement.size())));
        }
        commandsSeen_ = lines.size();
        return commands;
    }

    // How many requests of one operation the server has recorded so far.
    static size_t requestCount(const std::string& op) { return server_->requests(op).size(); }

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;

private:
    static inline std::unique_ptr<plexor::test::TestServer> server_;
    static inline std::string folder_;
    size_t commandsSeen_ = 0;
};

inline SQLCHAR* text(const char* value) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(value)); }

}  // namespace catalogtest
