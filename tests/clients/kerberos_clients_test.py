"""Kerberos sign-on (AUTHMECH=GSSAPI) from real clients through unixODBC:
pyodbc with a ticket cache (over binary, and SPNEGO over HTTP with a header
of HTTPHEADER), isql with a client keytab, Perl's DBD::ODBC, and
a driver whose SASL finds no GSSAPI plug-in, against the test server and a
throwaway MIT KDC."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from odbc_sandbox import OdbcSandbox, PERL_COMMAND, run_client  # noqa: E402

SANDBOX = OdbcSandbox("plexor-kerberos-")
import pyodbc  # noqa: E402
from testkdc import TestKdc  # noqa: E402
from testserver import TestServer  # noqa: E402

KDC = None
SERVER = None


def setUpModule():
    global KDC, SERVER
    KDC = TestKdc()
    SERVER = TestServer(**KDC.server_args("auth-conf"))
    cache = os.path.join(KDC.folder, "alice.cache")
    KDC.kinit("alice", cache)
    os.environ["KRB5CCNAME"] = "FILE:" + cache


def tearDownModule():
    for started in (SERVER, KDC):
        if started is not None:
            started.stop()
    SANDBOX.remove()


def kerberos_string(server=None, qop="auth-conf", **settings):
    server = server or SERVER
    parts = ["DRIVER={Korvane Plexor}", "SERVER=localhost", "PORT=%d" % server.port, "AUTHMECH=GSSAPI",
             "QOP=" + qop, "LOGINTIMEOUT=10"]
    return ";".join(parts + ["%s=%s" % setting for setting in settings.items()])


class KerberosClients(unittest.TestCase):
    def test_pyodbc_with_a_ticket_cache(self):
        with pyodbc.connect(kerberos_string(), timeout=10) as connection:
            cursor = connection.cursor()
            self.assertEqual(cursor.execute("SELECT count(*) FROM orders").fetchone()[0], 3)
            self.assertTrue(cursor.tables().fetchall())
            rows = cursor.execute("SELECT order_id FROM orders WHERE order_id = ?", 1002).fetchall()
            self.assertEqual([tuple(row) for row in rows], [(1002,)])
        self.assertEqual(SERVER.requests("OpenSession")[-1]["principal"], "alice")

    def test_pyodbc_over_http(self):
        args = KDC.server_args()
        args["extra_args"] = args["extra_args"] + ["--transport", "http"]
        http = TestServer(**args)
        try:
            string = kerberos_string(http, qop="auth", TRANSPORTMODE="http", **{"HTTPHEADER.X-Client": "pyodbc"})
            with pyodbc.connect(string, timeout=10) as connection:
                cursor = connection.cursor()
                rows = cursor.execute("SELECT order_id FROM orders WHERE order_id = ?", 1002).fetchall()
                self.assertEqual([tuple(row) for row in rows], [(1002,)])
            signed_on = http.requests("http")
            self.assertEqual([line["auth"] for line in signed_on][:2], ["negotiate", "cookie"])
            self.assertEqual(signed_on[0]["principal"], "alice")
            self.assertTrue(all(line["headers"].get("X-Client") == "pyodbc" for line in signed_on))
        finally:
            http.stop()

    def test_isql_with_a_client_keytab(self):
        environment = {"KRB5CCNAME": "FILE:" + os.path.join(KDC.folder, "isql.cache"),
                       "KRB5_CLIENT_KTNAME": KDC.keytab("alice")}
        saved = {name: os.environ.get(name) for name in environment}
        os.environ.update(environment)
        try:
            code, out, err = run_client(["isql", "-k", "-b", kerberos_string()], "SELECT count(*) FROM orders\n")
        finally:
            for name, value in saved.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value
        self.assertEqual(code, 0, out + err)
        self.assertIn("3", out)

    def test_perl_dbd_odbc(self):
        script = r'''
use DBI;
my $dbh = DBI->connect("dbi:ODBC:" . $ENV{PLEXOR_DSN}, "", "", {RaiseError => 1, PrintError => 0});
my ($count) = $dbh->selectrow_array("select count(*) from orders");
print "$count\n";
$dbh->disconnect;
'''
        os.environ["PLEXOR_DSN"] = kerberos_string()
        code, out, err = run_client(PERL_COMMAND, script)
        self.assertEqual(code, 0, out + err)
        self.assertEqual(out.strip(), "3")

    def test_no_gssapi_plug_in_names_the_package_and_plain_still_works(self):
        # A plug-in folder with PLAIN only, as on a machine without libsasl2-modules-gssapi-mit.
        plugins = os.path.join(SANDBOX.folder, "sasl2-plain-only")
        os.makedirs(plugins, exist_ok=True)
        source = "/usr/lib/x86_64-linux-gnu/sasl2/libplain.so"
        if not os.path.exists(os.path.join(plugins, "libplain.so")):
            os.symlink(source, os.path.join(plugins, "libplain.so"))
        with TestServer() as plain:
            script = r'''
import os, pyodbc
try:
    pyodbc.connect(os.environ["PLEXOR_KERBEROS"], timeout=10)
    print("connected")
except pyodbc.Error as error:
    print(error.args[0], error.args[1])
print(pyodbc.connect(os.environ["PLEXOR_PLAIN"], timeout=10).cursor().execute("SELECT count(*) FROM orders").fetchone()[0])
'''
            os.environ.update(SASL_PATH=plugins, PLEXOR_KERBEROS=kerberos_string(),
                              PLEXOR_PLAIN="DRIVER={Korvane Plexor};SERVER=127.0.0.1;PORT=%d;UID=u;PWD=p" % plain.port)
            try:
                code, out, err = run_client(["/usr/bin/python3", "-"], script)
            finally:
                del os.environ["SASL_PATH"]
        self.assertEqual(code, 0, out + err)
        refusal, count = out.strip().splitlines()
        self.assertTrue(refusal.startswith("28000 "), refusal)
        self.assertIn("install the package libsasl2-modules-gssapi-mit", refusal)
        self.assertEqual(count, "3")


if __name__ == "__main__":
    unittest.main()
