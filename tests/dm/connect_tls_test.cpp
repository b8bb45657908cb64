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
    auto with = [](TestServerOptions options, std::vector<std::string> arguments) {
        options.extraArgs = std::move(arguments);
        return options;
    };
    static const std::map<std::string, TestServerOptions> variants = {
        {"tls", tls("server")},
        {"wrong-host", tls("wrong-host")},
        {"self-signed", tls("self-signed")},
        {"self-signed-wrong-host", tls("self-signed-wrong-host")},
        {"expired", tls("expired")},
        {"client-ca", with(tls("server"), {"--tls-client-ca", tlsFile("client-ca.pem")})},
        {"tls-1.2", with(tls("server"), {"--tls-max-version", "1.2"})},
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
    const char* settings;  // {port}, {ca} and {tls} (the TLS material's folder) are filled in
    SQLRETURN rc;
    const char* diagnostic;  // a part of the diagnostics on failure or warning, filled in as settings
};

class ConnectVariants : public dm::DriverManagerTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(ConnectVariants, ConnectOrReportTheReason) {
    const VariantCase& c = GetParam();
    const std::vector<std::pair<std::string, std::string>> values = {
        {"port", std::to_string(server(c.server).port())}, {"ca", tlsFile("ca.pem")}, {"tls", tlsFile("")}};
    std::string in = dm::fill(std::string("DRIVER={Korvane Plexor};") + c.settings + ";UID=u;PWD=p", values);
    const std::string expected = dm::fill(c.diagnostic, values);
    dm::Connection connection;
    EXPECT_EQ(connection.driverConnect(in), c.rc) << connection.diag();
    const std::string diag = connection.diag();
    if (c.rc != SQL_ERROR) {
        // The completed string reaches the same server the same way.
        dm::Connection again;
        EXPECT_EQ(again.driverConnect(connection.out), c.rc) << connection.out << "\n" << again.diag();
    } else {
        EXPECT_NE(diag.find("08001 -1 [Korvane Vendrel ODBC Driver]Can't connect to "), std::string::npos)
            << diag;
    }
    EXPECT_NE(diag.find(expected), std::string::npos) << diag;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectVariants,
    ::testing::Values(
        VariantCase{"TlsByName", "tls", "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca}", SQL_SUCCESS, ""},
        VariantCase{"TlsByAddress", "tls", "SERVER=127.0.0.1;PORT={port};SSL=1;TSTPATH= {ca} ", SQL_SUCCESS,
                    ""},
        // The checks of the server's certificate, each failure in words that name what to change, and
        // the switches that relax them (with a warning on every connect).
        VariantCase{"TlsWrongHostName", "wrong-host", "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca}",
                    SQL_ERROR,
                    "The server's certificate is for wrong.example, not for localhost as asked: connect by one "
                    "of its names, or set ALLOWHOSTNAMECNMISMATCH=1"},
        VariantCase{"TlsWrongHostNameAllowed", "wrong-host",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};ALLOWHOSTNAMECNMISMATCH=1",
                    SQL_SUCCESS_WITH_INFO,
                    "01000 -1 [Korvane Vendrel ODBC Driver]TLS certificate checks relaxed: host name not checked "
                    "(ALLOWHOSTNAMECNMISMATCH)"},
        VariantCase{"TlsUntrustedCertificate", "self-signed",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca}", SQL_ERROR,
                    "The server's certificate (CN=localhost, issued by CN=localhost) is not trusted by TSTPATH "
                    "{ca}: to trust it, add the certificate of the server itself (it is self-signed) to that "
                    "file, or set ALLOWSELFSIGNEDSERVERCERT=1"},
        VariantCase{"TlsSelfSignedAllowed", "self-signed",
                    "SERVER=localhost;PORT={port};SSL=1;ALLOWSELFSIGNEDSERVERCERT=1", SQL_SUCCESS_WITH_INFO,
                    "TLS certificate checks relaxed: self-signed server certificate accepted "
                    "(ALLOWSELFSIGNEDSERVERCERT)"},
        // Accepting a self-signed certificate still checks its name, and accepts no chain that ends in
        // an unknown CA.
        VariantCase{"TlsSelfSignedAllowedWrongName", "self-signed-wrong-host",
                    "SERVER=localhost;PORT={port};SSL=1;ALLOWSELFSIGNEDSERVERCERT=1", SQL_ERROR,
                    "The server's certificate is for wrong.example, not for localhost"},
        VariantCase{"TlsSelfSignedAllowedUnknownCa", "tls",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={tls}client-ca.pem;ALLOWSELFSIGNEDSERVERCERT=1",
                    SQL_ERROR, "(CN=localhost, issued by CN=Plexor Test CA) is not trusted by TSTPATH"},
        VariantCase{"TlsBothChecksRelaxed", "self-signed-wrong-host",
                    "SERVER=localhost;PORT={port};SSL=1;ALLOWSELFSIGNEDSERVERCERT=yes;ALLOWHOSTNAMECNMISMATCH=1",
                    SQL_SUCCESS_WITH_INFO,
                    "relaxed: self-signed server certificate accepted (ALLOWSELFSIGNEDSERVERCERT); host name "
                    "not checked (ALLOWHOSTNAMECNMISMATCH)"},
        VariantCase{"TlsExpiredCertificate", "expired", "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca}",
                    SQL_ERROR,
                    "The server's certificate has expired: it was valid from Jan  1 00:00:00 2020 GMT to Dec 31 "
                    "00:00:00 2020 GMT"},
        // Without a certificate file the system's trusted certificates count, and they do not include
        // the test server's.
        VariantCase{"TlsWithoutCertificateFile", "tls", "SERVER=localhost;PORT={port};SSL=1", SQL_ERROR,
                    "is not trusted by the system's trusted certificates (TSTPATH is not set)"},
        VariantCase{"TlsCertificateFileMissing", "tls",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={tls}missing.pem", SQL_ERROR,
                    "TSTPATH names {tls}missing.pem, which cannot be read: No such file or directory"},
        // Mutual TLS: the server demands a certificate of its client CA.
        VariantCase{"ClientCertificate", "client-ca",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};CLIENTCERT={tls}client.pem;"
                    "CLIENTKEY={tls}client.key",
                    SQL_SUCCESS, ""},
        VariantCase{"ClientCertificateMissing", "client-ca", "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca}",
                    SQL_ERROR, "client certificate: set CLIENTCERT and CLIENTKEY"},
        VariantCase{"ClientCertificateOfAnotherCa", "client-ca",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};CLIENTCERT={tls}stranger.pem;"
                    "CLIENTKEY={tls}stranger.key",
                    SQL_ERROR,
                    "The server refused the client certificate in CLIENTCERT {tls}stranger.pem: it does not "
                    "trust the CA that issued it"},
        VariantCase{"ClientKeyEncrypted", "client-ca",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};CLIENTCERT={tls}client.pem;"
                    "CLIENTKEY={tls}client-encrypted.key;CLIENTKEYPWD={key-secret}",
                    SQL_SUCCESS, ""},
        VariantCase{"ClientKeyEncryptedWithoutPassword", "client-ca",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};CLIENTCERT={tls}client.pem;"
                    "CLIENTKEY={tls}client-encrypted.key",
                    SQL_ERROR,
                    "CLIENTKEY {tls}client-encrypted.key is an encrypted key: give its password in CLIENTKEYPWD"},
        VariantCase{"ClientKeyWrongPassword", "client-ca",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};CLIENTCERT={tls}client.pem;"
                    "CLIENTKEY={tls}client-encrypted.key;CLIENTKEYPWD=wrong",
                    SQL_ERROR, "CLIENTKEYPWD does not open the encrypted key in CLIENTKEY {tls}client-encrypted.key"},
        VariantCase{"ClientKeyOfAnotherCertificate", "client-ca",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};CLIENTCERT={tls}client.pem;"
                    "CLIENTKEY={tls}stranger.key",
                    SQL_ERROR, "CLIENTKEY {tls}stranger.key is not the key of the certificate in CLIENTCERT"},
        VariantCase{"ClientCertificateFileMissing", "client-ca",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};CLIENTCERT={tls}missing.pem", SQL_ERROR,
                    "CLIENTCERT names {tls}missing.pem, which cannot be read: No such file or directory"},
        VariantCase{"ClientKeyFileMissing", "client-ca",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};CLIENTCERT={tls}client.pem;"
                    "CLIENTKEY={tls}missing.key",
                    SQL_ERROR, "CLIENTKEY names {tls}missing.key, which cannot be read"},
        // The lowest version offered.
        VariantCase{"MinTls13", "tls", "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};MINTLS=1.3", SQL_SUCCESS,
                    ""},
        VariantCase{"MinTls13AgainstTls12Server", "tls-1.2",
                    "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca};MINTLS=1.3", SQL_ERROR,
                    "The server does not offer TLS 1.3, the lowest version MINTLS=1.3 allows"},
        VariantCase{"MinTls12AgainstTls12Server", "tls-1.2", "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca}",
                    SQL_SUCCESS, ""},
        // TLS against a plain listener, and plain TCP against a TLS one; the switches never turn TLS on.
        VariantCase{"TlsAgainstPlainServer", "plain-recording", "SERVER=localhost;PORT={port};SSL=1;TSTPATH={ca}",
                    SQL_ERROR, "The server did not answer TLS on localhost:{port}. Is SSL=1 right for this server?"},
        VariantCase{"RelaxedChecksWithoutSsl", "tls",
                    "SERVER=localhost;PORT={port};ALLOWSELFSIGNEDSERVERCERT=1;ALLOWHOSTNAMECNMISMATCH=1", SQL_ERROR,
                    "The server closed the connection during sign-on; if it expects TLS, set SSL=1."},
        VariantCase{"TlsSwitchSpelledOut", "tls", "SERVER=localhost;PORT={port};ssl=Yes;TSTPATH={ca}",
                    SQL_SUCCESS, ""},
        // TSTPATH means nothing without SSL: this is plain TCP to a TLS server.
        VariantCase{"CertificateFileWithoutSsl", "tls", "SERVER=localhost;PORT={port};TSTPATH={ca}",
                    SQL_ERROR, "if it expects TLS, set SSL=1"},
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
