#pragma once
// A test server answering listing commands from a catalog file the tests
// write, a connection to it through the Driver Manager, and the commands the
// server received.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dm_connection.h"
#include "test_server.h"

namespace catalogtest {

using dm::fetchAll;
using dm::kNull;
using dm::Rows;
using dm::sqlText;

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

// Rows in SQLTables' order: TABLE_TYPE, TABLE_CAT, TABLE_SCHEM, TABLE_NAME,
// NULL first; rows that agree keep their order.
inline Rows inTablesOrder(Rows rows) {
    auto cell = [](const std::vector<std::string>& row, size_t k) { return row[k] == kNull ? "" : row[k]; };
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        for (size_t k : {3, 0, 1, 2})
            if (cell(a, k) != cell(b, k)) return cell(a, k) < cell(b, k);
        return false;
    });
    return rows;
}

// One server per test suite, started from the catalog text the suite names,
// and one connected statement per test.
class CatalogServerTest : public dm::ConnectedTest {
  protected:
    static void startServer(const std::string& catalogJson) {
        folder_ = plexor::test::makeTempFolder("plexor-catalog-");
        const std::string path = folder_ + "/catalog.json";
        std::ofstream(path) << catalogJson;
        plexor::test::TestServerOptions options;
        options.catalog = path;
        options.record = true;
        dm::ConnectedTest::startServer(options);
    }
    static void TearDownTestSuite() {
        dm::ConnectedTest::TearDownTestSuite();
        std::remove((folder_ + "/catalog.json").c_str());
        rmdir(folder_.c_str());
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dm::ConnectedTest::SetUp());
        commandsSeen_ = server().requests("ExecuteStatement").size();
    }

    // The statements the server received since the last call (or the test's
    // start), without the driver's comment line.
    std::vector<std::string> newCommands() {
        const std::vector<std::string> lines = server().requests("ExecuteStatement");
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
    static size_t requestCount(const std::string& op) { return server().requests(op).size(); }

  private:
    static inline std::string folder_;
    size_t commandsSeen_ = 0;
};

}  // namespace catalogtest
