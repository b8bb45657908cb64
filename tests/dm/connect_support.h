#pragma once
// Connecting through the Driver Manager as an application does, for the
// connect tests.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dm_fixture.h"

namespace dm {

// One environment (ODBC 3) and one connection, disconnected and freed at the end.
class Connection {
public:
    Connection() {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    }
    ~Connection() {
        if (connected) SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The ANSI call, as isql -k makes it.
    SQLRETURN driverConnect(const std::string& in, SQLSMALLINT outMax = 1024,
                            SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT) {
        std::vector<SQLCHAR> buffer(size_t(outMax) + 1, 0);
        outLength = -1;
        std::string text = in;
        SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(&text[0]), SQL_NTS, buffer.data(),
                                        outMax, &outLength, completion);
        out = reinterpret_cast<char*>(buffer.data());
        connected = SQL_SUCCEEDED(rc);
        return rc;
    }

    // The wide call, as pyodbc makes it.
    SQLRETURN driverConnectW(const std::u16string& in, SQLSMALLINT outMax = 1024) {
        std::vector<SQLWCHAR> buffer(size_t(outMax) + 1, 0);
        std::vector<SQLWCHAR> text(in.begin(), in.end());
        text.push_back(0);
        outLength = -1;
        SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, text.data(), SQL_NTS, buffer.data(), outMax, &outLength,
                                         SQL_DRIVER_NOPROMPT);
        outW.assign(buffer.begin(), buffer.begin() + std::char_traits<SQLWCHAR>::length(buffer.data()));
        connected = SQL_SUCCEEDED(rc);
        return rc;
    }

    SQLRETURN disconnect() {
        connected = false;
        return SQLDisconnect(dbc);
    }

    std::string diag() const { return diagnostics(SQL_HANDLE_DBC, dbc); }

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    std::string out;
    std::u16string outW;
    SQLSMALLINT outLength = 0;
    bool connected = false;
};

// Replaces every "{name}" in text.
inline std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
        std::string mark = "{" + name + "}";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

}  // namespace dm
