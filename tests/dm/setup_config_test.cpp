// ConfigDSN through unixODBC's SQLConfigDataSource, which loads the library
// the driver's Setup key names: data sources added, changed and removed
// without a window, and what the installer reports when attributes are missing.
#include <odbcinst.h>

#include <string>

#include <gtest/gtest.h>

#include "dm_connection.h"
#include "test_server.h"

namespace {

using plexor::test::TestServer;

// Builds the double-NUL-terminated list the installer takes: each entry ends in a NUL and one more
// closes the list, so {"DSN=a", "PORT=1"} becomes DSN=a\0PORT=1\0\0.
std::string attributeList(std::initializer_list<std::string> entries) {
    std::string list;
    for (const std::string& entry : entries) list += entry + '\0';
    return list + '\0';
}

BOOL configure(WORD request, const std::string& list) {
    return SQLConfigDataSource(nullptr, request, "Korvane Plexor", list.c_str());
}

// Reads only the first installer error, or "" when there is none or its message does not fit in
// 512 bytes. Call it straight after the failing request, since a later installer call can clear
// the error.
std::string installerError() {
    DWORD code = 0;
    char text[512] = {};
    WORD length = 0;
    if (SQLInstallerError(1, &code, text, sizeof text, &length) != SQL_SUCCESS) return "";
    return text;
}

class ConfigDataSource : public dm::DriverManagerTest {
  protected:
    std::string odbcIni() { return sandbox().readOdbcIni(); }
};

TEST_F(ConfigDataSource, AddsADataSourceThatConnectsChangesAndRemovesIt) {
    TestServer server;
    // Port 1 is not the test server's, so adding must work without reaching a server.
    ASSERT_TRUE(configure(ODBC_ADD_DSN, attributeList({"DSN=configured", "SERVER=127.0.0.1", "PORT=1",
                                                       "UID=tester", "PWD=secret"})))
        << installerError();
    std::string ini = odbcIni();
    EXPECT_NE(ini.find("[configured]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("configured=Korvane Plexor"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("secret"), std::string::npos) << "the password is stored protected";

    // Only the port is passed: address, user and password must survive from the add for the
    // connect by DSN alone to work.
    ASSERT_TRUE(configure(ODBC_CONFIG_DSN,
                          attributeList({"DSN=configured", "PORT=" + std::to_string(server.port())})))
        << installerError();
    dm::Connection connection;
    EXPECT_EQ(connection.driverConnect("DSN=configured"), SQL_SUCCESS) << connection.diag();
    connection.disconnect();

    ASSERT_TRUE(configure(ODBC_REMOVE_DSN, attributeList({"DSN=configured"})));
    // The bare name matches both the section header and the driver list entry, so both must be
    // gone.
    EXPECT_EQ(odbcIni().find("configured"), std::string::npos) << odbcIni();
}

TEST_F(ConfigDataSource, MissingAttributesFailWithAnInstallerError) {
    EXPECT_FALSE(configure(ODBC_ADD_DSN, attributeList({"DSN=incomplete", "SERVER=h", "UID=u"})));
    EXPECT_EQ(installerError(), "Password cannot be empty");
    // A refused add must leave no partial entry behind.
    EXPECT_EQ(odbcIni().find("incomplete"), std::string::npos);
}

}  // namespace
