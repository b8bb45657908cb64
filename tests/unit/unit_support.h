#pragma once
// Shared pieces of the unit tests: what the platform "showed", a private home
// folder with a started log, and short ways to allocate handles.
#include <sql.h>

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/handles.h"
#include "platform/platform.h"

using plexor::driver::Connection;
using plexor::driver::Statement;

struct ShownBox {
    std::string caption;
    std::string text;
};

// Captures message boxes and debugger output while it lives.
class PlatformCapture : public plexor::platform::PlatformSeam {
  public:
    PlatformCapture();
    ~PlatformCapture() override;
    void messageBoxShown(const char* caption, const char* text) override;
    void debugOutputWritten(const char* text) override;

    std::vector<ShownBox> boxes() const;
    std::vector<std::string> boxTexts() const;
    std::string debugOutput() const;
    void clear();

  private:
    mutable std::mutex lock_;
    std::vector<ShownBox> boxes_;
    std::string debug_;
};

// A fresh HOME for the test's lifetime, removed afterwards.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    const std::string& path() const { return path_; }
    std::string logFolder() const { return path_ + "/vendrel-logs"; }

  private:
    std::string path_;
    std::string previousHome_;
    bool hadHome_ = false;
};

// A private odbc.ini holding odbcIni and an odbcinst.ini naming the driver
// at /opt/plexor/libplexorodbc.so; ODBCINI and ODBCSYSINI point at them
// while it lives. The installer library caches what it read for a while, so
// a suite makes one and writes each data source it reads once.
class PrivateProfile {
  public:
    explicit PrivateProfile(const std::string& odbcIni);
    ~PrivateProfile();
    std::string odbcIniPath() const { return folder_ + "/odbc.ini"; }

  private:
    std::string folder_;
};

// The log started in a private home (with the debug marker when asked), and
// the platform captured. Closes the log when the test ends.
class LoggedTest : public ::testing::Test {
  protected:
    explicit LoggedTest(bool debug = true) : debug_(debug) {}
    void SetUp() override;
    void TearDown() override;

    // The lines after the start line ("Log start: ..." and the empty line).
    std::vector<std::string> logLines() const;
    // Messages of the lines at the given tag, e.g. "[WARN ]".
    std::vector<std::string> logMessages(const std::string& tag) const;
    std::string logFilePath() const;

    TempHome home_;
    PlatformCapture platform_;

  private:
    bool debug_;
};

// Allocation through the exported functions, asserting success.
SQLHENV allocEnv();
SQLHDBC allocConn(SQLHENV env);
SQLHSTMT allocStmt(SQLHDBC dbc);

std::string readFile(const std::string& path);

// "SQLSTATE message" of each record of list, the driver's prefix left out.
std::vector<std::string> records(const plexor::driver::DiagList& list);

// A logged test with an environment, a connection (never connected) and a
// statement on it, freed at the end.
class StatementTest : public LoggedTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    Connection& conn() { return *static_cast<Connection*>(dbc_); }
    Statement& stmt() { return *static_cast<Statement*>(stmt_); }

    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    SQLHSTMT stmt_ = nullptr;
};
