#pragma once
// A logged test with one connection record, allocated and freed as the
// Driver Manager would.
#include <sql.h>

#include "driver/handles.h"
#include "unit_support.h"

using plexor::driver::Connection;

class ConnectionTest : public LoggedTest {
  protected:
    explicit ConnectionTest(bool debug = true) : LoggedTest(debug) {}
    void SetUp() override {
        LoggedTest::SetUp();
        env_ = allocEnv();
        dbc_ = allocConn(env_);
    }
    void TearDown() override {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        LoggedTest::TearDown();
    }
    Connection& conn() { return *static_cast<Connection*>(dbc_); }

    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
};
