#pragma once
// A private ODBC configuration for tests that drive the built library through
// libodbc, as an application does.
#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dm {

// One per test process, made on first use and removed at exit: a temporary
// folder with the build's odbcinst.ini (the built driver as "Korvane Plexor"), an
// odbc.ini for user data sources, and the home folder in which the driver
// writes its log (with the debug marker, so DEBUG lines are written too).
// ODBCSYSINI, ODBCINI and HOME point into it before libodbc reads anything,
// so make it (Sandbox::get() or a DriverManagerTest) before the first ODBC call.
class Sandbox {
  public:
    static Sandbox& get();

    const std::string& root() const { return root_; }
    const std::string& home() const { return home_; }
    std::string logFolder() const { return home_ + "/vendrel-logs"; }
    std::string odbcIniPath() const { return root_ + "/odbc.ini"; }

    // Replaces the user data sources (odbc.ini text).
    void writeOdbcIni(const std::string& text) const;
    // The user data sources as they are now.
    std::string readOdbcIni() const;

    // Every log file of this process's driver loads, oldest first, from the
    // offset since on. The log only grows, so a test that takes logMark()
    // first and passes it as since sees only what it caused, whatever the
    // tests before it in the same process wrote.
    std::string logText(size_t since = 0) const;
    size_t logMark() const { return logText().size(); }
    // The messages of the log lines (tag and time stamp removed).
    std::vector<std::string> logMessages(size_t since = 0) const;
    size_t logCount(const std::string& message, size_t since = 0) const;

    ~Sandbox();

  private:
    Sandbox();
    std::string root_;
    std::string home_;
    // The text of every log file seen, by name (the order the log was written).
    mutable std::map<std::string, std::string> logFiles_;
};

// The first diagnostic records of a handle read through the Driver Manager,
// one "SQLSTATE native message" line each.
std::string diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);
// The SQLSTATE of the first record, or "" without one.
std::string firstState(SQLSMALLINT handleType, SQLHANDLE handle);

// What body wrote on standard error (kept in a file in folder meanwhile).
std::string standardErrorOf(const std::string& folder, const std::function<void()>& body);

// Base fixture: makes the sandbox before any test of the suite runs.
class DriverManagerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { Sandbox::get(); }
    Sandbox& sandbox() { return Sandbox::get(); }
};

}  // namespace dm
