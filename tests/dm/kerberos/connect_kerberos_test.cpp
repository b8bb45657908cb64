// Kerberos sign-on (AUTHMECH=GSSAPI) through the Driver Manager, against the
// test server signing clients on through Cyrus SASL's GSSAPI and a throwaway
// MIT KDC: ticket cache and client keytab, each QOP, TLS, SPNEGO over HTTP and
// HTTPS, and the failures a user must be told how to mend.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dm_connection.h"
#include "test_kdc.h"
#include "test_server.h"

namespace {

using plexor::test::TestKdc;
using plexor::test::TestServer;
using plexor::test::TestServerOptions;
using plexor::test::tlsFile;

// One KDC for the program; ctest runs it as one test.
TestKdc& kdc() {
    static TestKdc instance;
    return instance;
}

// One server for each QOP it demands (and TLS), started when a case first needs it.
const TestServer& server(const std::string& name) {
    static std::map<std::string, std::unique_ptr<TestServer>> servers;
    std::unique_ptr<TestServer>& started = servers[name];
    if (started) return *started;
    TestServerOptions options;
    if (name == "plain") {
        options.record = true;
    } else if (name == "tls") {
        options = kdc().serverOptions("auth-conf");
        options.tls = true;
    } else if (name == "http" || name == "https") {  // SPNEGO: HiveServer2's HTTP mode
        options = kdc().serverOptions();
        options.extraArgs.insert(options.extraArgs.end(), {"--transport", "http"});
        options.tls = name == "https";
    } else {
        options = kdc().serverOptions(name);
    }
    started = std::make_unique<TestServer>(options);
    return *started;
}

// Where the driver finds the user's credentials.
enum class Credentials { TicketCache, ClientKeytab, None };

void useCredentials(Credentials credentials, const std::string& user = "alice") {
    const std::string cache = kdc().folder() + "/" + user + ".cache";
    unsetenv("KRB5_CLIENT_KTNAME");
    if (credentials == Credentials::TicketCache) {
        kdc().kinit(user, cache);
        setenv("KRB5CCNAME", ("FILE:" + cache).c_str(), 1);
        return;
    }
    // A cache that does not exist (a new one each time: a sign-on from a
    // client keytab leaves its ticket in the cache): only a client keytab can sign on.
    static int caches = 0;
    setenv("KRB5CCNAME", ("FILE:" + kdc().folder() + "/empty-" + std::to_string(++caches) + ".cache").c_str(), 1);
    if (credentials == Credentials::ClientKeytab) setenv("KRB5_CLIENT_KTNAME", kdc().keytab(user).c_str(), 1);
}

std::string kerberosString(const std::string& serverName, const std::string& settings) {
    return dm::fill("DRIVER={Korvane Plexor};SERVER=localhost;PORT={port};AUTHMECH=GSSAPI;LOGINTIMEOUT=10;" + settings,
                    {{"port", std::to_string(server(serverName).port())}, {"ca", tlsFile("ca.pem")}});
}

std::string singleValue(dm::Connection& connection, const std::string& sql) {
    SQLHSTMT stmt = connection.newStatement();
    dm::exec(stmt, sql);
    dm::Rows rows = dm::fetchAll(stmt);
    return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "(not one value)";
}

struct SignOnCase {
    const char* name;
    const char* server;  // the QOP it demands, "tls", or "http"/"https" (SPNEGO)
    Credentials credentials;
    const char* settings;  // {ca} is filled in
    const char* refusal;   // empty: the sign-on succeeds; else a part of the 28000 message
};

using KerberosTest = dm::DriverManagerTest;
class KerberosSignOn : public KerberosTest, public ::testing::WithParamInterface<SignOnCase> {};

TEST_P(KerberosSignOn, SignsOnOrSaysWhatToDo) {
    const SignOnCase& c = GetParam();
    useCredentials(c.credentials);
    dm::Connection connection;
    SQLRETURN rc = connection.driverConnect(kerberosString(c.server, c.settings));
    if (*c.refusal != '\0') {
        ASSERT_EQ(rc, SQL_ERROR);
        const std::string diag = connection.diag();
        EXPECT_EQ(diag.rfind("28000", 0), 0u) << diag;
        EXPECT_NE(diag.find(c.refusal), std::string::npos) << diag;
        return;
    }
    ASSERT_EQ(rc, SQL_SUCCESS) << connection.diag();
    EXPECT_EQ(singleValue(connection, "SELECT count(*) FROM orders"), "3");
    // A catalog call, and the principal the server authenticated: the ticket's user, whatever UID says.
    SQLHSTMT tables = connection.newStatement();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(tables, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0))) << connection.diag();
    EXPECT_FALSE(dm::fetchAll(tables).empty());
    const std::string session = server(c.server).requests("OpenSession").back();
    EXPECT_NE(session.find("\"principal\":\"alice\""), std::string::npos) << session;
    // The completed string signs on the same way.
    dm::Connection again;
    EXPECT_EQ(again.driverConnect(connection.out), SQL_SUCCESS) << connection.out << "\n" << again.diag();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KerberosSignOn,
    ::testing::Values(
        SignOnCase{"TicketCache", "auth", Credentials::TicketCache, "", ""},
        SignOnCase{"ClientKeytab", "auth", Credentials::ClientKeytab, "", ""},
        // The number users of HiveServer2 drivers type; UID is only logged, no password is needed.
        SignOnCase{"ByNumberWithUid", "auth", Credentials::TicketCache, "AUTHMECH=1;UID=someone", ""},
        SignOnCase{"Integrity", "auth-int", Credentials::TicketCache, "QOP=auth-int", ""},
        SignOnCase{"Confidentiality", "auth-conf", Credentials::ClientKeytab, "QOP=AUTH-CONF", ""},
        SignOnCase{"ConfidentialityOverTls", "tls", Credentials::TicketCache, "QOP=auth-conf;SSL=1;TSTPATH={ca}", ""},
        SignOnCase{"HostSpelledAsPlaceholder", "auth", Credentials::TicketCache,
                   "KRBSERVICENAME=hive;KRBHOSTFQDN=_HOST;KRBREALM=PLEXOR.TEST", ""},
        SignOnCase{"NoTicket", "auth", Credentials::None, "",
                   "No Kerberos credentials: run kinit or set KRB5_CLIENT_KTNAME"},
        SignOnCase{"UnknownServiceName", "auth", Credentials::TicketCache, "KRBSERVICENAME=impala",
                   "impala/localhost"},
        SignOnCase{"UnknownHost", "auth", Credentials::TicketCache, "KRBHOSTFQDN=otherhost;KRBREALM=PLEXOR.TEST",
                   "hive/otherhost@PLEXOR.TEST"},
        SignOnCase{"QopBelowWhatTheServerDemands", "auth-conf", Credentials::TicketCache, "QOP=auth",
                   "The server refuses the QOP asked for"},
        SignOnCase{"QopAboveWhatTheServerOffers", "auth", Credentials::TicketCache, "QOP=auth-int",
                   "The server refuses the QOP asked for"},
        // SPNEGO: the same credentials and the same advice over HTTP and HTTPS.
        SignOnCase{"HttpTicketCache", "http", Credentials::TicketCache, "TRANSPORTMODE=http", ""},
        SignOnCase{"HttpsClientKeytab", "https", Credentials::ClientKeytab, "TRANSPORTMODE=http;SSL=1;TSTPATH={ca}", ""},
        SignOnCase{"HttpsTicketCache", "https", Credentials::TicketCache,
                   "TRANSPORTMODE=http;SSL=1;TSTPATH={ca};KRBHOSTFQDN=localhost", ""},
        SignOnCase{"HttpNoTicket", "http", Credentials::None, "TRANSPORTMODE=http",
                   "No Kerberos credentials: run kinit or set KRB5_CLIENT_KTNAME"},
        SignOnCase{"HttpUnknownServiceName", "http", Credentials::TicketCache, "TRANSPORTMODE=http;KRBSERVICENAME=impala",
                   "impala/localhost"},
        // SERVER is an address: the principal's host comes from KRBHOSTFQDN alone.
        SignOnCase{"HttpHostOfThePrincipal", "http", Credentials::TicketCache,
                   "TRANSPORTMODE=http;SERVER=127.0.0.1;KRBHOSTFQDN=localhost", ""}),
    [](const ::testing::TestParamInfo<SignOnCase>& info) { return std::string(info.param.name); });

TEST_F(KerberosTest, UnknownQopNamesTheValues) {
    dm::Connection connection;
    ASSERT_EQ(connection.driverConnect(kerberosString("auth", "QOP=secret")), SQL_ERROR);
    EXPECT_NE(connection.diag().find("use auth, auth-int or auth-conf"), std::string::npos) << connection.diag();
}

// HTTP has no security layer: a QOP asking for one is refused, not dropped.
TEST_F(KerberosTest, HttpRefusesAQopOfTheSecurityLayer) {
    useCredentials(Credentials::TicketCache);
    const size_t sent = server("http").requests("http").size();
    dm::Connection connection;
    ASSERT_EQ(connection.driverConnect(kerberosString("http", "TRANSPORTMODE=http;QOP=auth-conf")), SQL_ERROR);
    EXPECT_NE(connection.diag().find("QOP=auth-conf needs TRANSPORTMODE=binary"), std::string::npos) << connection.diag();
    EXPECT_EQ(server("http").requests("http").size(), sent);
}

// A checksum of every value of the rows, in order.
uint64_t checksum(dm::Connection& connection, const std::string& sql, size_t& rows) {
    SQLHSTMT stmt = connection.newStatement();
    dm::exec(stmt, sql);
    uint64_t sum = 1469598103934665603ull;
    rows = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        ++rows;
        for (const std::string& cell : dm::rowText(stmt))
            for (unsigned char byte : cell) sum = (sum ^ byte) * 1099511628211ull;
    }
    return sum;
}

// Wrapped replies come in many frames (the server wraps 64 KiB a frame):
// every row arrives whole and in order.
TEST_F(KerberosTest, ConfidentialRowsMatchThoseOverPlain) {
    const std::string query = "SELECT * FROM plexor_synthetic(100000)";
    useCredentials(Credentials::TicketCache);
    dm::Connection wrapped, plain;
    ASSERT_EQ(wrapped.driverConnect(kerberosString("auth-conf", "QOP=auth-conf")), SQL_SUCCESS) << wrapped.diag();
    ASSERT_EQ(plain.driverConnect(dm::driverString(server("plain"))), SQL_SUCCESS) << plain.diag();
    size_t wrappedRows = 0, plainRows = 0;
    const uint64_t wrappedSum = checksum(wrapped, query, wrappedRows);
    EXPECT_EQ(wrappedSum, checksum(plain, query, plainRows));
    EXPECT_EQ(wrappedRows, 100000u);
    EXPECT_EQ(plainRows, 100000u);
}

// Over HTTP the Kerberos token goes with the first request only: the
// server's cookie signs every later one. A password-only server refuses the
// token with a 401, told as 28000.
TEST_F(KerberosTest, HttpSendsTheTokenOnceThenTheCookie) {
    useCredentials(Credentials::TicketCache);
    const TestServer& http = server("http");
    const size_t first = http.requests("http").size();
    {
        dm::Connection connection;
        ASSERT_EQ(connection.driverConnect(kerberosString("http", "TRANSPORTMODE=http")), SQL_SUCCESS) << connection.diag();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(singleValue(connection, "SELECT count(*) FROM orders"), "3");
    }
    const std::vector<std::string> lines = http.requests("http");
    ASSERT_GT(lines.size(), first + 5);
    EXPECT_NE(lines[first].find("\"auth\":\"negotiate\",\"principal\":\"alice\""), std::string::npos) << lines[first];
    for (size_t at = first + 1; at < lines.size(); ++at)
        EXPECT_NE(lines[at].find("\"auth\":\"cookie\""), std::string::npos) << lines[at];
}

TEST_F(KerberosTest, HttpTokenRefusedByAServerWithoutKerberos) {
    useCredentials(Credentials::TicketCache);
    TestServerOptions options;
    options.user = "tester";
    options.password = "secret";
    options.extraArgs = {"--transport", "http"};
    TestServer basicOnly(options);
    dm::Connection connection;
    ASSERT_EQ(connection.driverConnect(dm::fill("DRIVER={Korvane Plexor};SERVER=localhost;PORT={port};AUTHMECH=GSSAPI;"
                                                "TRANSPORTMODE=http;LOGINTIMEOUT=10",
                                                {{"port", std::to_string(basicOnly.port())}})),
              SQL_ERROR);
    EXPECT_EQ(connection.diag().rfind("28000", 0), 0u) << connection.diag();
    EXPECT_NE(connection.diag().find("401"), std::string::npos) << connection.diag();
}

// A ticket of brief@ lives 4 seconds: the connection it opened outlives it
// (the security layer included); a new connect is told to renew it.
TEST_F(KerberosTest, OpenConnectionOutlivesItsTicket) {
    useCredentials(Credentials::TicketCache, "brief");
    const auto expiry = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    dm::Connection open;
    ASSERT_EQ(open.driverConnect(kerberosString("auth-conf", "QOP=auth-conf")), SQL_SUCCESS) << open.diag();
    std::this_thread::sleep_until(expiry);
    EXPECT_EQ(singleValue(open, "SELECT count(*) FROM orders"), "3") << open.diag();
    dm::Connection later;
    ASSERT_EQ(later.driverConnect(kerberosString("auth-conf", "QOP=auth-conf")), SQL_ERROR);
    const std::string diag = later.diag();
    EXPECT_EQ(diag.rfind("28000", 0), 0u) << diag;
    EXPECT_NE(diag.find("The Kerberos ticket has expired: run kinit again"), std::string::npos) << diag;
}

}  // namespace
