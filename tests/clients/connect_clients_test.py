"""isql -k and pyodbc connect to vendrel-testserver through unixODBC and the
built driver, with driver strings and data sources, over TCP and TLS, and
disconnect cleanly; a failed connect tells the client why.

The Driver Manager reads a private configuration: ODBCSYSINI, ODBCINI and HOME
point into a temporary folder before pyodbc is imported.
"""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

SANDBOX = tempfile.mkdtemp(prefix="plexor-connect-clients-")
os.environ["ODBCSYSINI"] = SANDBOX
os.environ["ODBCINI"] = os.path.join(SANDBOX, "odbc.ini")
os.environ["HOME"] = SANDBOX
with open(os.path.join(SANDBOX, "odbcinst.ini"), "w") as f:
    f.write("[Plexor]\nDriver=%s\n" % os.environ["PLEXOR_DRIVER"])

import pyodbc  # noqa: E402  (after the configuration above)
from testserver import TestServer, tls_file  # noqa: E402

USER = "analyst"
PASSWORD = "Tw0;secret"
servers = {}


def protected(password):
    done = subprocess.run([os.environ["PLEXOR_PROTECT_TOOL"]], input=(password + "\n").encode(),
                          capture_output=True, check=True, timeout=30)
    return done.stdout.decode().strip()


def setUpModule():
    servers["tcp"] = TestServer(user=USER, password=PASSWORD, record=True)
    servers["tls"] = TestServer(user=USER, password=PASSWORD, tls=True, record=True)
    sections = []
    for name, server in servers.items():
        tls = "SSL=1\nTSTPATH=%s\n" % tls_file("ca.pem") if name == "tls" else "SSL=0\n"
        sections.append("[plexor_%s]\nDriver=Plexor\nSERVER=localhost\nPORT=%d\nUID=%s\nPWD=%s\n%sDEBUG=1\n"
                        % (name, server.port, USER, protected(PASSWORD), tls))
    with open(os.environ["ODBCINI"], "w") as f:
        f.write("".join(sections))


def tearDownModule():
    for server in servers.values():
        server.stop()
    shutil.rmtree(SANDBOX, ignore_errors=True)


def driver_string(name, password=PASSWORD):
    tls = ";SSL=1;TSTPATH=%s" % tls_file("ca.pem") if name == "tls" else ""
    return "DRIVER={Plexor};SERVER=localhost;PORT=%d%s;UID=%s;PWD=%s" % (servers[name].port, tls, USER, password)


CONNECTIONS = [("tcp driver string", "tcp", lambda: driver_string("tcp")),
               ("tls driver string", "tls", lambda: driver_string("tls")),
               ("tcp data source", "tcp", lambda: "DSN=plexor_tcp"),
               ("tls data source", "tls", lambda: "DSN=plexor_tls")]


def isql(connection, sql):
    done = subprocess.run(["isql", "-k", connection, "-b", "-v"], input=sql.encode(), capture_output=True,
                          timeout=60)
    return done.returncode, done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")


class IsqlConnectTest(unittest.TestCase):
    def test_connects_runs_and_disconnects(self):
        for label, server, connection in CONNECTIONS:
            with self.subTest(label):
                closed = len(servers[server].requests("CloseSession"))
                code, out = isql(connection(), "select 1\n")
                self.assertEqual(code, 0, out)
                self.assertEqual(len(servers[server].requests("CloseSession")), closed + 1, out)

    def test_failed_connect_shows_the_reason(self):
        code, out = isql(driver_string("tcp", "wrong"), "select 1\n")
        self.assertNotEqual(code, 0)
        self.assertIn("08001", out)
        self.assertIn("sasl Peer indicated failure", out)


class PyodbcConnectTest(unittest.TestCase):
    def test_connects_runs_and_disconnects(self):
        for label, server, connection in CONNECTIONS:
            with self.subTest(label):
                closed = len(servers[server].requests("CloseSession"))
                cnxn = pyodbc.connect(connection())
                self.assertEqual(cnxn.cursor().execute("select 1").fetchone()[0], 1)
                cnxn.close()
                self.assertEqual(len(servers[server].requests("CloseSession")), closed + 1)

    def test_failed_connect_raises_with_the_reason(self):
        with self.assertRaises(pyodbc.Error) as raised:
            pyodbc.connect(driver_string("tls", "wrong"))
        self.assertEqual(raised.exception.args[0], "08001")
        self.assertIn("Can't connect to localhost:%d, error message : sasl Peer indicated failure"
                      % servers["tls"].port, raised.exception.args[1])

    def test_no_password_in_the_debug_log_or_the_error(self):
        pyodbc.connect("DSN=plexor_tls").close()
        with self.assertRaises(pyodbc.Error) as raised:
            pyodbc.connect(driver_string("tcp", "Wr0ng;Guess"))
        self.assertIn("sasl Peer indicated failure", str(raised.exception))
        logs = glob.glob(os.path.join(SANDBOX, "vendrel-logs", "*.log"))
        self.assertTrue(logs)
        text = "".join(open(path, encoding="utf-8", errors="replace").read() for path in logs)
        self.assertIn("[DEBUG]", text)
        for secret in (PASSWORD, "Wr0ng", "Guess"):
            self.assertNotIn(secret, text)
            self.assertNotIn(secret, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
