// The log through the Driver Manager: bound values stay out of it unless
// DEBUG and LOGPARAMETERS ask for them, and its files are bounded by
// LOGMAXSIZE and LOGMAXFILES.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dm_connection.h"

namespace {

namespace fs = std::filesystem;
using dm::sqlText;

class LogTest : public dm::DriverManagerTest {
  protected:
    static void SetUpTestSuite() {
        dm::DriverManagerTest::SetUpTestSuite();
        server_ = std::make_unique<plexor::test::TestServer>();
    }
    static void TearDownTestSuite() { server_.reset(); }
    static std::unique_ptr<plexor::test::TestServer> server_;
};
std::unique_ptr<plexor::test::TestServer> LogTest::server_;

// Runs a prepared query with one bound text value and reads its row.
void runWithValue(dm::Connection& connection, const std::string& value) {
    SQLHSTMT stmt = connection.newStatement();
    ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT customer FROM orders WHERE customer <> ?"), SQL_NTS), SQL_SUCCESS);
    SQLLEN length = SQLLEN(value.size());
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0,
                               const_cast<char*>(value.data()), length, &length),
              SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    dm::fetchAll(stmt);
}

struct ValueCase {
    const char* keys;
    bool valueLogged;
};

class BoundValues : public LogTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(BoundValues, ReachTheLogOnlyWithDebugAndLogParameters) {
    const ValueCase& c = GetParam();
    dm::Connection connection;
    ASSERT_EQ(connection.driverConnect(dm::driverString(*server_) + ";" + c.keys), SQL_SUCCESS)
        << connection.diag();
    const size_t mark = sandbox().logMark();
    runWithValue(connection, "Zq7 private value");
    const std::string log = sandbox().logText(mark);
    EXPECT_EQ(log.find("Zq7 private value") != std::string::npos, c.valueLogged) << log;
    // The statement itself is logged, with its marker where the value went.
    EXPECT_NE(log.find(c.valueLogged ? "WHERE customer <> 'Zq7 private value'" : "WHERE customer <> ?"),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Keys, BoundValues,
                         ::testing::Values(ValueCase{"DEBUG=0", false}, ValueCase{"DEBUG=0;LOGPARAMETERS=1", false},
                                           ValueCase{"DEBUG=1", false},
                                           ValueCase{"DEBUG=1;LOGPARAMETERS=1", true}));

std::vector<fs::path> logFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dm::Sandbox::get().logFolder()))
        if (entry.path().extension() == ".log") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Files of earlier processes beyond LOGMAXFILES go at the connect; the
// process's own file is followed by a new one at LOGMAXSIZE, and the oldest
// go, so the folder never holds more than the count.
TEST_F(LogTest, FilesAreBoundedInSizeAndNumber) {
    for (int old = 0; old < 5; ++old) {
        fs::path file = sandbox().logFolder() + "/odbc-2001-01-01-00-00-0" + std::to_string(old) + ".log";
        std::ofstream(file) << "an old process's log\n";
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * (10 - old)));
    }
    constexpr int kMaxSize = 64 * 1024;
    dm::Connection connection;
    ASSERT_EQ(connection.driverConnect(dm::driverString(*server_) + ";DEBUG=1;LOGMAXSIZE=" +
                                       std::to_string(kMaxSize) + ";LOGMAXFILES=3"),
              SQL_SUCCESS)
        << connection.diag();
    EXPECT_LE(logFiles().size(), 3u);
    for (int round = 0; round < 300; ++round) runWithValue(connection, "round " + std::to_string(round));
    std::vector<fs::path> files = logFiles();
    ASSERT_EQ(files.size(), 3u);
    for (const fs::path& file : files) {
        EXPECT_EQ(file.filename().string().rfind("odbc-2001", 0), std::string::npos) << file;
        // A file ends with the line that took it past the limit.
        EXPECT_LE(fs::file_size(file), size_t(kMaxSize) + 4200) << file;
    }
    std::ifstream newest(files.back());
    std::string text((std::istreambuf_iterator<char>(newest)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("Log start: ", 0), 0u) << "each file begins with the start line";
}

}  // namespace
