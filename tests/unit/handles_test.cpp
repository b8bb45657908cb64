// The handle tree: allocation, freeing, disconnecting, and the handle check.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/connection_settings.h"
#include "driver/text.h"
#include "unit_support.h"

using plexor::driver::DiagList;
using plexor::driver::freeConnection;
using plexor::driver::freeStatement;
using plexor::driver::Descriptor;
using plexor::driver::DescriptorRecord;
using plexor::driver::Environment;
using plexor::driver::postDiag;
using plexor::driver::setTrimmedText;
using plexor::driver::SqlState;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class HandleTree : public LoggedTest {
  protected:
    void SetUp() override {
        LoggedTest::SetUp();
        env_ = allocEnv();
    }
    void TearDown() override {
        if (env_ != nullptr) EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
        LoggedTest::TearDown();
    }
    Environment& env() { return *static_cast<Environment*>(env_); }

    // The list walked forwards, checking the backward links on the way.
    template <typename Record>
    static std::vector<void*> walk(Record* head) {
        std::vector<void*> order;
        Record* previous = nullptr;
        for (Record* r = head; r != nullptr; r = r->next) {
            EXPECT_EQ(r->prev, previous);
            order.push_back(r);
            previous = r;
        }
        return order;
    }

    SQLHENV env_ = nullptr;
};

TEST_F(HandleTree, NewRecordsCarryTheirDefaults) {
    SQLHDBC dbc = allocConn(env_);
    SQLHSTMT stmt = allocStmt(dbc);
    EXPECT_EQ(env().handleType, SQL_HANDLE_ENV);
    EXPECT_EQ(env().odbcVersion, SQL_OV_ODBC3);
    EXPECT_EQ(env().outputNTS, SQL_TRUE);
    auto& conn = *static_cast<Connection*>(dbc);
    EXPECT_EQ(conn.handleType, SQL_HANDLE_DBC);
    EXPECT_EQ(conn.accessMode, SQL_MODE_READ_ONLY);
    EXPECT_EQ(conn.autocommit, SQL_AUTOCOMMIT_ON);
    EXPECT_EQ(conn.odbcCursors, SQL_CUR_USE_DRIVER);
    EXPECT_EQ(conn.env, &env());
    auto& s = *static_cast<Statement*>(stmt);
    EXPECT_EQ(s.handleType, SQL_HANDLE_STMT);
    EXPECT_EQ(s.concurrency, SQL_CONCUR_READ_ONLY);
    EXPECT_EQ(s.retrieveData, SQL_RD_ON);
    EXPECT_EQ(s.conn, &conn);
    const Descriptor* descs[] = {&s.ard, &s.ird, &s.apd, &s.ipd};
    const int16_t types[] = {1, 2, 3, 4};
    const int16_t allocTypes[] = {1, 0, 1, 0};
    const uint32_t arraySizes[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(descs[i]->descType, types[i]);
        EXPECT_EQ(descs[i]->allocType, allocTypes[i]);
        EXPECT_EQ(descs[i]->arraySize, arraySizes[i]);
        EXPECT_EQ(descs[i]->owner, &s);
        EXPECT_EQ(descs[i]->count, 0);
    }
}

TEST_F(HandleTree, ConnectionListKeepsAllocationOrderAcrossFrees) {
    SQLHDBC first = allocConn(env_);
    SQLHDBC middle = allocConn(env_);
    SQLHDBC last = allocConn(env_);
    EXPECT_THAT(walk(env().connections), ElementsAre(first, middle, last));
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, middle), SQL_SUCCESS);
    EXPECT_THAT(walk(env().connections), ElementsAre(first, last));
    EXPECT_EQ(SQLFreeConnect(first), SQL_SUCCESS);
    EXPECT_THAT(walk(env().connections), ElementsAre(last));
    SQLHDBC added = allocConn(env_);
    EXPECT_THAT(walk(env().connections), ElementsAre(last, added));
}

TEST_F(HandleTree, StatementListKeepsAllocationOrderAcrossFrees) {
    SQLHDBC dbc = allocConn(env_);
    auto& conn = *static_cast<Connection*>(dbc);
    SQLHSTMT a = allocStmt(dbc);
    SQLHSTMT b = allocStmt(dbc);
    SQLHSTMT c = allocStmt(dbc);
    EXPECT_THAT(walk(conn.stmts), ElementsAre(a, b, c));
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, c), SQL_SUCCESS);
    EXPECT_THAT(walk(conn.stmts), ElementsAre(a, b));
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, a), SQL_SUCCESS);
    EXPECT_THAT(walk(conn.stmts), ElementsAre(b));
}

TEST_F(HandleTree, DisconnectFreesStatementsAndCredentialsButKeepsSettings) {
    SQLHDBC dbc = allocConn(env_);
    auto& conn = *static_cast<Connection*>(dbc);
    setTrimmedText(&conn.settings.server, "warehouse.example");
    setTrimmedText(&conn.settings.uid, "analyst");
    setTrimmedText(&conn.settings.pwd, "secret");
    setTrimmedText(&conn.settings.dwName, "dw1");
    conn.settings.port = 10000;
    allocStmt(dbc);
    allocStmt(dbc);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(conn.stmts, nullptr);
    EXPECT_EQ(conn.settings.server, nullptr);
    EXPECT_EQ(conn.settings.uid, nullptr);
    EXPECT_EQ(conn.settings.pwd, nullptr);
    EXPECT_STREQ(conn.settings.dwName, "dw1");
    EXPECT_EQ(conn.settings.port, 10000);
    EXPECT_EQ(conn.session, nullptr);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << "disconnecting twice is harmless";
    EXPECT_THAT(logMessages("[INFO ]"), ::testing::Contains("SQLDisconnect called"));
}

TEST_F(HandleTree, StatementTakesATrimmedCopyOfTheWarehouseName) {
    SQLHDBC dbc = allocConn(env_);
    auto& conn = *static_cast<Connection*>(dbc);
    auto& neverConnected = *static_cast<Statement*>(allocStmt(dbc));
    EXPECT_STREQ(neverConnected.dwName, "");
    conn.settings.dwName = new char[16];
    std::strcpy(conn.settings.dwName, " \tdw one  ");
    auto& stmt = *static_cast<Statement*>(allocStmt(dbc));
    EXPECT_STREQ(stmt.dwName, "dw one");
    EXPECT_NE(stmt.dwName, conn.settings.dwName);
}

TEST_F(HandleTree, FreeStmtOptions) {
    SQLHDBC dbc = allocConn(env_);
    SQLHSTMT handle = allocStmt(dbc);
    auto& stmt = *static_cast<Statement*>(handle);
    auto bindColumns = [&] {
        stmt.ard.items = new DescriptorRecord;
        stmt.ard.items->recNumber = 1;
        stmt.ard.items->next = new DescriptorRecord;
        stmt.ard.items->next->recNumber = 2;
        stmt.ard.items->next->prev = stmt.ard.items;
        stmt.ard.count = 2;
    };
    auto giveText = [&] {
        ASSERT_EQ(SQLPrepare(handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>("select 1")), SQL_NTS),
                  SQL_SUCCESS);
        stmt.rowCount = 3;
        stmt.ird.count = 1;
    };
    bindColumns();
    giveText();

    EXPECT_EQ(SQLFreeStmt(handle, SQL_RESET_PARAMS), SQL_SUCCESS);
    EXPECT_EQ(stmt.statementText, "select 1");
    EXPECT_EQ(stmt.ard.count, 2);

    EXPECT_EQ(SQLFreeStmt(handle, SQL_UNBIND), SQL_SUCCESS);
    EXPECT_EQ(stmt.ard.items, nullptr);
    EXPECT_EQ(stmt.ard.count, 0);
    EXPECT_EQ(stmt.statementText, "select 1") << "unbinding keeps the result";

    bindColumns();
    for (SQLUSMALLINT option : {SQL_CLOSE, SQL_DROP}) {
        giveText();
        EXPECT_EQ(SQLFreeStmt(handle, option), SQL_SUCCESS);
        // Closing the cursor keeps the prepared text, so it can run again.
        const bool keepsText = option == SQL_CLOSE;
        EXPECT_EQ(!stmt.statementText.empty(), keepsText);
        EXPECT_EQ(stmt.prepared, keepsText ? 1 : 0);
        EXPECT_EQ(stmt.rowCount, 0);
        EXPECT_EQ(stmt.ird.count, 0);
        EXPECT_EQ(stmt.ard.count, 2) << "forgetting the result keeps the bindings";
    }
    EXPECT_EQ(static_cast<Connection*>(dbc)->stmts, &stmt) << "SQL_DROP leaves the statement allocated";
}

TEST_F(HandleTree, FreeingAnEnvironmentFreesItsConnections) {
    SQLHDBC dbc = allocConn(env_);
    allocStmt(dbc);
    allocConn(env_);
    EXPECT_EQ(SQLFreeEnv(env_), SQL_SUCCESS);
    env_ = nullptr;
    std::vector<std::string> info = logMessages("[INFO ]");
    EXPECT_THAT(info,
                ::testing::IsSupersetOf({"SQLFreeEnv called", "_SQLFreeEnv started", "_SQLFreeEnv ended"}));
    EXPECT_EQ(std::count(info.begin(), info.end(), "_SQLFreeEnv ended"), 1);
    std::vector<std::string> debug = logMessages("[DEBUG]");
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "_SQLFreeConnect ended"), 2);
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "_SQLFreeStmtAll ended"), 1);
}

TEST_F(HandleTree, RecordsWithoutParentAreNotFreed) {
    Statement orphanStmt;
    EXPECT_EQ(freeStatement(orphanStmt), SQL_ERROR);
    Connection orphanConn;
    EXPECT_EQ(freeConnection(orphanConn), SQL_ERROR);
}

struct BadCall {
    const char* name;
    SQLRETURN (*call)(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt);
    SQLRETURN result;
    const char* alert;     // null: refused without a box
    const char* state;     // of the record the refusal posts; null: none (an invalid handle)
    SQLSMALLINT recordOn;  // whose list holds it: environment, connection or statement
    SQLSMALLINT type = 0;  // the handle type refused (SQLAllocHandle, SQLEndTran), for the record's text
};

class RefusedCalls : public HandleTree, public ::testing::WithParamInterface<BadCall> {};

// A refused call changes nothing; every refusal the application can be told
// of is posted with the text of its box. An invalid handle is answered with
// SQL_INVALID_HANDLE and no record, as ODBC has it.
TEST_P(RefusedCalls, FailWithTheAlertAndChangeNothing) {
    const BadCall& c = GetParam();
    SQLHDBC dbc = allocConn(env_);
    SQLHSTMT stmt = allocStmt(dbc);
    platform_.clear();
    EXPECT_EQ(c.call(env_, dbc, stmt), c.result);
    if (c.alert != nullptr) {
        EXPECT_THAT(platform_.boxTexts(), ElementsAre(c.alert));
    } else {
        EXPECT_THAT(platform_.boxTexts(), IsEmpty());
    }
    std::vector<std::string> posted;
    for (SQLSMALLINT type : {SQL_HANDLE_ENV, SQL_HANDLE_DBC, SQL_HANDLE_STMT}) {
        const DiagList& list = type == SQL_HANDLE_ENV   ? env().diag
                               : type == SQL_HANDLE_DBC ? static_cast<Connection*>(dbc)->diag
                                                        : static_cast<Statement*>(stmt)->diag;
        for (const auto& record : list.records)
            posted.push_back(std::to_string(type) + " " + record.sqlState + " " + record.message);
    }
    if (c.state != nullptr) {
        const std::string text =
            c.alert != nullptr ? c.alert : "Invalid handle type: " + std::to_string(c.type);
        EXPECT_THAT(posted, ElementsAre(std::to_string(c.recordOn) + " " + c.state +
                                        " [Korvane Vendrel ODBC Driver]" + text));
    } else {
        EXPECT_THAT(posted, IsEmpty());
    }
    EXPECT_THAT(walk(env().connections), ElementsAre(dbc));
    EXPECT_THAT(walk(static_cast<Connection*>(dbc)->stmts), ElementsAre(stmt));
}

SQLHANDLE unused;

constexpr SQLRETURN kInvalid = SQL_INVALID_HANDLE;

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCalls,
    ::testing::Values(
        BadCall{"free_stmt_given_a_connection",
                [](SQLHENV, SQLHDBC dbc, SQLHSTMT) { return SQLFreeHandle(SQL_HANDLE_STMT, dbc); }, kInvalid,
                "Handle type does not match!!!", nullptr, 0},
        BadCall{"free_null_connection", [](SQLHENV, SQLHDBC, SQLHSTMT) { return SQLFreeConnect(nullptr); },
                kInvalid, "Null handle!!!", nullptr, 0},
        BadCall{"free_descriptor",
                [](SQLHENV, SQLHDBC, SQLHSTMT stmt) {
                    return SQLFreeHandle(SQL_HANDLE_DESC, &static_cast<Statement*>(stmt)->ipd);
                },
                SQL_ERROR, "SQLFreeHandle called for descriptor", "HY017", SQL_HANDLE_STMT},
        BadCall{"free_stmt_null", [](SQLHENV, SQLHDBC, SQLHSTMT) { return SQLFreeStmt(nullptr, SQL_CLOSE); },
                kInvalid, "Null handle!!!", nullptr, 0},
        BadCall{"disconnect_statement", [](SQLHENV, SQLHDBC, SQLHSTMT stmt) { return SQLDisconnect(stmt); },
                kInvalid, "Handle type does not match!!!", nullptr, 0},
        BadCall{"alloc_descriptor",
                [](SQLHENV, SQLHDBC dbc, SQLHSTMT) { return SQLAllocHandle(SQL_HANDLE_DESC, dbc, &unused); },
                SQL_ERROR, "SQLAllocHandle - Explicit descriptor requested - not supported", "HYC00",
                SQL_HANDLE_DBC},
        BadCall{"alloc_unknown_type_on_environment",
                [](SQLHENV env, SQLHDBC, SQLHSTMT) { return SQLAllocHandle(5, env, &unused); }, SQL_ERROR,
                nullptr, "HY092", SQL_HANDLE_ENV, 5},
        BadCall{"alloc_unknown_type_on_connection",
                [](SQLHENV, SQLHDBC dbc, SQLHSTMT) { return SQLAllocHandle(0, dbc, &unused); }, SQL_ERROR,
                nullptr, "HY092", SQL_HANDLE_DBC, 0},
        BadCall{"alloc_env_without_out", [](SQLHENV, SQLHDBC, SQLHSTMT) { return SQLAllocEnv(nullptr); },
                SQL_ERROR, "SQLAllocEnv - bad params", nullptr, 0},
        BadCall{"alloc_conn_without_out",
                [](SQLHENV env, SQLHDBC, SQLHSTMT) { return SQLAllocHandle(SQL_HANDLE_DBC, env, nullptr); },
                SQL_ERROR, "SQLAllocConnect - bad params", "HY009", SQL_HANDLE_ENV},
        BadCall{"alloc_stmt_without_out",
                [](SQLHENV, SQLHDBC dbc, SQLHSTMT) { return SQLAllocStmt(dbc, nullptr); }, SQL_ERROR,
                "SQLAllocStmt - bad params", "HY009", SQL_HANDLE_DBC},
        BadCall{"alloc_stmt_on_environment",
                [](SQLHENV env, SQLHDBC, SQLHSTMT) { return SQLAllocHandle(SQL_HANDLE_STMT, env, &unused); },
                kInvalid, "Handle type does not match!!!", nullptr, 0},
        BadCall{"alloc_conn_on_null",
                [](SQLHENV, SQLHDBC, SQLHSTMT) { return SQLAllocConnect(nullptr, &unused); }, kInvalid,
                "Null handle!!!", nullptr, 0},
        BadCall{"end_tran_on_null_connection",
                [](SQLHENV, SQLHDBC, SQLHSTMT) { return SQLEndTran(SQL_HANDLE_DBC, nullptr, SQL_COMMIT); },
                kInvalid, "Null handle!!!", nullptr, 0},
        BadCall{"end_tran_on_statement",
                [](SQLHENV, SQLHDBC, SQLHSTMT stmt) { return SQLEndTran(SQL_HANDLE_STMT, stmt, SQL_COMMIT); },
                SQL_ERROR, nullptr, "HY092", SQL_HANDLE_STMT, SQL_HANDLE_STMT},
        BadCall{"browse_connect",
                [](SQLHENV, SQLHDBC dbc, SQLHSTMT) {
                    return SQLBrowseConnect(dbc, nullptr, 0, nullptr, 0, nullptr);
                },
                SQL_ERROR, "SQLBrowseConnect - not implemented, use SQLDriverConnect", "IM001",
                SQL_HANDLE_DBC}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandleTree, AllocationEmptiesTheParentsDiagnostics) {
    postDiag(env().diag, SqlState::GeneralWarning, -1, "%s", "old");
    allocConn(env_);
    EXPECT_THAT(env().diag.records, testing::IsEmpty());
}

TEST_F(HandleTree, AllocationAndFreeingAreLogged) {
    SQLHANDLE env2 = nullptr;
    ASSERT_EQ(SQLAllocEnv(&env2), SQL_SUCCESS);
    SQLHDBC dbc = allocConn(env2);
    SQLHSTMT stmt = allocStmt(dbc);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env2), SQL_SUCCESS);
    EXPECT_THAT(logMessages("[DEBUG]"),
                ::testing::IsSupersetOf(
                    {"SQLAllocEnv called", "SQLAllocHandle-SQL_HANDLE_DBC called", "SQLAllocConnect - start",
                     "SQLAllocConnect - end", "SQLAllocHandle-SQL_HANDLE_stmt called", "SQLAllocStmt - start",
                     "SQLFreeStmt called for Result", "SQLFreeHandle called:SQL_HANDLE_DBC",
                     "SQLFreeHandle called:SQL_HANDLE_ENV", "_SQLFreeStmtAll started",
                     "_SQLFreeStmtAll - _SQLDetachStmt", "_SQLFreeStmtAll ended", "_SQLFreeConnect ended"}));
}

}  // namespace
