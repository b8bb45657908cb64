// TLS to the server, checked against the trusted-certificate file, and the
// server's own refusals of a login or a session.
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dm_connection.h"
#include "test_server.h"

namespace {

using plexor::test::TestServer;
using plexor::test::TestServerOptions;
using plexor::test::tlsFile;

// One server per certificate or fault, started when a case first needs it
// and kept for the rest of the process.
const TestServer& server(const std::string& name) {
    static std::map<std::string, std::unique_ptr<TestServer>> servers;
    auto tls = [](const std::string& certificate) {
        TestServerOptions options;
        options.tls = true;
        options.tlsCert = tlsFile(certificate + ".pem");
        options.tlsKey = tlsFile(certificate + ".key");
        return options;
    };
    auto faulty = [](std::vector<std::string> arguments) {
        TestServerOptions options;
        options.extraArgs = std::move(arguments);
        return options;
    };
    auto withoutSasl = [](TestServerOptions options) {
        options.saslMechanism = "NONE";
        return options;
    };
    static const std::map<std::string, TestServerOptions> variants = {
        {"tls", tls("server")},
        {"wrong-host", tls("wrong-host")},
        {"self-signed", tls("self-signed")},
        {"session-error", faulty({"--fault-open-session", "error"})},
        {"session-exception", faulty({"--fault-open-session", "exception"})},
        {"sasl-error", faulty({"--fault-sasl-error"})},
        {"nosasl", withoutSasl(TestServerOptions())},
        {"nosasl-tls", withoutSasl(tls("server"))},
        {"plain-recording",
         [] {
             TestServerOptions options;
             options.record = true;
             return options;
         }()},
    };
    std::unique_ptr<TestServer>& started = servers[name];
    if (!started) started = std::make_unique<TestServer>(variants.at(name));
    return *started;
}

struct VariantCase {
    const char* name;
    const char* server;
    const char* settings;  // {port} and {ca} are filled in
    SQLRETURN rc;
    const char* diagnostic;  // a part of the diagnostics on failure
};

class ConnectVariants : public dm::DriverManagerTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(ConnectVariants, ConnectOrReportTheReason) {
    const VariantCase& c = GetParam();
    std::string in = dm::fill(std::string("DRIVER={Korvane Plexor};") + c.settings + ";UID=u;PWD=p",
                              {{"port", std::to_string(server(c.server).port())}, {"ca", tlsFile("ca.pem")}});
    dm::Connection connection;
    EXPECT_EQ(connection.driverConnect(in), c.rc) << connection.diag();
    if (c.rc == SQL_SUCCESS) {
        // The completed string reaches the same server the same way.
        dm::Connection again;
        EXPECT_EQ(again.driverConnect(connection.out), SQL_SUCCESS) << connection.out << "\n" << again.diag();
    } else {
        std::string diag = connection.diag();
        EXPECT_NE(diag.find("08001 -1 [Korvane Vendrel ODBC Driver]Can't connect to "), std::string::npos)
            << diag;
        EXPECT_NE(diag.find(c.diagnostic), std::string::npos) << diag;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectVariants,
    ::testing::Values(
        VariantCase{"TlsByName", "tls", "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca}", SQL_SUCCESS, ""},
        VariantCase{"TlsByAddress", "tls", "SERVER=127.0.0.1;PORT={port};SSL=1;TSTPATH= {ca} ", SQL_SUCCESS,
                    ""},
        VariantCase{"TlsWrongHostName", "wrong-host", "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca}",
                    SQL_ERROR, "authorize"},
        VariantCase{"TlsUntrustedCertificate", "self-signed",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca}", SQL_ERROR, "self-signed certificate"},
        // Without a certificate file the system's trusted certificates count, and they do not include
        // the test server's.
        VariantCase{"TlsWithoutCertificateFile", "tls", "SERVER=localhost;PORT={port};SSL=1", SQL_ERROR,
                    "unable to get local issuer certificate"},
        VariantCase{"TlsSwitchSpelledOut", "tls", "SERVER=localhost;PORT={port};ssl=Yes;TSTPATH={ca}",
                    SQL_SUCCESS, ""},
        // TSTPATH means nothing without SSL: this is plain TCP to a TLS server.
        VariantCase{"CertificateFileWithoutSsl", "tls", "SERVER=localhost;PORT={port};TSTPATH={ca}",
                    SQL_ERROR, "error message : "},
        VariantCase{"SessionErrorStatus", "session-error", "SERVER=127.0.0.1;PORT={port}", SQL_ERROR,
                    "error message : Failed to open new session: refused (--fault-open-session error)"},
        VariantCase{"SessionException", "session-exception", "SERVER=127.0.0.1;PORT={port}", SQL_ERROR,
                    "error message : "},
        VariantCase{"SaslError", "sasl-error", "SERVER=127.0.0.1;PORT={port}", SQL_ERROR,
                    "error message : sasl Peer indicated failure: "},
        // Servers run without SASL take plain Thrift, over TCP or TLS; the numbers are the names' synonyms.
        VariantCase{"NoSasl", "nosasl", "SERVER=127.0.0.1;PORT={port};AUTHMECH=NONE", SQL_SUCCESS, ""},
        VariantCase{"NoSaslByNumber", "nosasl", "SERVER=127.0.0.1;PORT={port};AuthMech=0", SQL_SUCCESS, ""},
        VariantCase{"NoSaslOverTls", "nosasl-tls", "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};AUTHMECH=none",
                    SQL_SUCCESS, ""},
        VariantCase{"PlainByNumber", "plain-recording", "SERVER=127.0.0.1;PORT={port};AUTHMECH=3", SQL_SUCCESS, ""},
        // A mismatch of mechanisms fails at once, whichever side speaks SASL.
        VariantCase{"PlainAgainstNoSasl", "nosasl", "SERVER=127.0.0.1;PORT={port}", SQL_ERROR, "error message : "},
        VariantCase{"NoSaslAgainstPlain", "plain-recording", "SERVER=127.0.0.1;PORT={port};AUTHMECH=NONE",
                    SQL_ERROR, "error message : "}),
    [](const ::testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

// The system's trusted certificates are OpenSSL's default paths, which
// SSL_CERT_FILE names: with the test CA there, TLS needs no TSTPATH.
TEST_F(ConnectVariants, TlsWithoutCertificateFileTrustsTheSystemStore) {
    setenv("SSL_CERT_FILE", tlsFile("ca.pem").c_str(), 1);
    dm::Connection connection;
    SQLRETURN rc = connection.driverConnect(
        dm::fill("DRIVER={Korvane Plexor};SERVER=localhost;PORT={port};SSL=1;UID=u;PWD=p",
                 {{"port", std::to_string(server("tls").port())}}));
    unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(rc, SQL_SUCCESS) << connection.diag();
}

// A password before SSL=1 does not swallow it: the connect speaks TLS, so a
// plain listener sees no login at all, only a handshake it cannot read.
TEST_F(ConnectVariants, PasswordBeforeTlsKeysNeverTravelsInClear) {
    const TestServer& plain = server("plain-recording");
    dm::Connection connection;
    std::string in =
        dm::fill("DRIVER={Korvane Plexor};SERVER=localhost;PORT={port};UID=u;PWD=secret;SSL=1;TSTPATH={ca}",
                 {{"port", std::to_string(plain.port())}, {"ca", tlsFile("ca.pem")}});
    EXPECT_EQ(connection.driverConnect(in), SQL_ERROR);
    EXPECT_TRUE(plain.requests("OpenSession").empty()) << "the plain listener was logged in to";
    EXPECT_EQ(connection.diag().find("sasl"), std::string::npos) << connection.diag();
}

// Without SASL there is no login: neither a user name nor a password is
// needed, and statements run as over SASL.
TEST_F(ConnectVariants, NoSaslNeedsNoUserOrPassword) {
    dm::Connection connection;
    const std::string in = dm::fill("DRIVER={Korvane Plexor};SERVER=127.0.0.1;PORT={port};AUTHMECH=NONE",
                                    {{"port", std::to_string(server("nosasl").port())}});
    ASSERT_EQ(connection.driverConnect(in, 1024, SQL_DRIVER_NOPROMPT), SQL_SUCCESS) << connection.diag();
    SQLHSTMT stmt = connection.newStatement();
    dm::exec(stmt, "SELECT 40 + 2");
    EXPECT_EQ(dm::fetchAll(stmt), dm::Rows({{"42"}}));
    // Many blocks, each read ahead off the unframed stream.
    dm::exec(stmt, "SELECT * FROM plexor_synthetic(50000)");
    EXPECT_EQ(dm::fetchAll(stmt).size(), 50000u);
}

// Each sign-on names what it cannot go without; an unknown one is no value of the key.
TEST_F(ConnectVariants, MissingKeysFollowTheSignOn) {
    const std::string port = std::to_string(server("plain-recording").port());
    const struct {
        const char* keys;
        const char* state;
        const char* diagnostic;
    } cases[] = {
        {"", "IM008", "lacks UID, PWD"},
        {";AUTHMECH=2", "IM008", "lacks UID, and"},
        {";AUTHMECH=KERBEROS", "HY024", "Invalid value for AUTHMECH: KERBEROS"},
    };
    for (const auto& c : cases) {
        dm::Connection connection;
        const std::string in = "DRIVER={Korvane Plexor};SERVER=127.0.0.1;PORT=" + port + c.keys;
        EXPECT_EQ(connection.driverConnect(in, 1024, SQL_DRIVER_NOPROMPT), SQL_ERROR) << c.keys;
        const std::string diag = connection.diag();
        EXPECT_NE(diag.find(c.state), std::string::npos) << c.keys << ": " << diag;
        EXPECT_NE(diag.find(c.diagnostic), std::string::npos) << c.keys << ": " << diag;
    }
}

}  // namespace
