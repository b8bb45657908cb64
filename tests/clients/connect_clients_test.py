"""isql -k and pyodbc connect to vendrel-testserver through unixODBC and the
built driver, with driver strings and data sources, over TCP and TLS, and
disconnect cleanly; a failed connect tells the client why; a child process
(os.fork) cannot use the connection it inherited, and its parent reads on.

The Driver Manager reads a private configuration (odbc_sandbox), made before
pyodbc is imported.
"""
import os
import time
import unittest

from odbc_sandbox import OdbcSandbox, data_source, driver_string, protected, run_client

SANDBOX = OdbcSandbox("plexor-connect-clients-")

import pyodbc  # noqa: E402  (after the configuration above)
from testserver import TestServer, tls_file  # noqa: E402

USER = "analyst"
PASSWORD = "Tw0;secret"
servers = {}


def tls_settings(name):
    """The TLS settings of a login to servers[name]."""
    return {"SSL": 1, "TSTPATH": tls_file("ca.pem")} if name == "tls" else {}


def setUpModule():
    servers["tcp"] = TestServer(user=USER, password=PASSWORD, record=True)
    servers["tls"] = TestServer(user=USER, password=PASSWORD, tls=True, record=True)
    sections = []
    for name, server in servers.items():
        settings = tls_settings(name) or {"SSL": 0}
        sections.append(data_source("plexor_" + name, server, host="localhost", user=USER,
                                    password=protected(PASSWORD), **settings, DEBUG=1))
    SANDBOX.write_data_sources(*sections)


def tearDownModule():
    for server in servers.values():
        server.stop()
    SANDBOX.remove()


def login_string(name, password=PASSWORD):
    return driver_string(servers[name], host="localhost", user=USER, password=password, **tls_settings(name))


CONNECTIONS = [("tcp driver string", "tcp", lambda: login_string("tcp")),
               ("tls driver string", "tls", lambda: login_string("tls")),
               ("tcp data source", "tcp", lambda: "DSN=plexor_tcp"),
               ("tls data source", "tls", lambda: "DSN=plexor_tls")]


def isql(connection, sql):
    code, out, err = run_client(["isql", "-k", connection, "-b", "-v"], sql)
    return code, out + err


class IsqlConnectTest(unittest.TestCase):
    def test_connects_runs_and_disconnects(self):
        for label, server, connection in CONNECTIONS:
            with self.subTest(label):
                closed = len(servers[server].requests("CloseSession"))
                code, out = isql(connection(), "select 1\n")
                self.assertEqual(code, 0, out)
                self.assertEqual(len(servers[server].requests("CloseSession")), closed + 1, out)

    def test_plain_form_connects_a_data_source_with_user_and_password(self):
        # "isql DSN USER PASSWORD" is SQLConnect: the data source, completed by what is given.
        for password, expected in ((PASSWORD, 0), ("wrong", 1)):
            with self.subTest(password=password):
                code, out, err = run_client(["isql", "plexor_tcp", USER, password, "-b", "-v"], "select 1\n")
                self.assertEqual(code, expected, out + err)

    def test_the_readme_example_shape_connects_over_tls(self):
        # As the README writes it: the password before SSL and TSTPATH, which it must not swallow.
        connection = "DRIVER={Korvane Plexor};SERVER=localhost;PORT=%d;UID=%s;PWD={%s};SSL=1;TSTPATH=%s" % (
            servers["tls"].port, USER, PASSWORD, tls_file("ca.pem"))
        code, out = isql(connection, "select 1\n")
        self.assertEqual(code, 0, out)

    def test_a_misspelled_key_connects_with_a_warning_in_the_log(self):
        # isql shows no warning of a connect that succeeded: the log has it.
        code, out = isql("SSSL=1;" + login_string("tcp"), "select 1\n")
        self.assertEqual(code, 0, out)
        self.assertIn("unknown connection string key 'SSSL' ignored", SANDBOX.log_text())

    def test_failed_connect_shows_the_reason(self):
        code, out = isql(login_string("tcp", "wrong"), "select 1\n")
        self.assertNotEqual(code, 0)
        self.assertIn("[28000]", out)
        self.assertIn("sasl Peer indicated failure: Error validating the login", out)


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
            pyodbc.connect(login_string("tls", "wrong"))
        self.assertEqual(raised.exception.args[0], "28000")
        self.assertIn("Can't connect to localhost:%d, error message : sasl Peer indicated failure: "
                      "Error validating the login" % servers["tls"].port, raised.exception.args[1])

    def test_a_misspelled_key_connects_with_a_warning_in_the_log(self):
        cnxn = pyodbc.connect("SSSL=1;" + login_string("tcp"))
        self.assertEqual(cnxn.cursor().execute("select 1").fetchone()[0], 1)
        cnxn.close()
        self.assertIn("unknown connection string key 'SSSL' ignored", SANDBOX.log_text())

    def test_no_password_in_the_debug_log_or_the_error(self):
        pyodbc.connect("DSN=plexor_tls").close()
        with self.assertRaises(pyodbc.Error) as raised:
            pyodbc.connect(login_string("tcp", "Wr0ng;Guess"))
        self.assertIn("sasl Peer indicated failure", str(raised.exception))
        text = SANDBOX.log_text()
        self.assertTrue(text)
        self.assertIn("[DEBUG]", text)
        for secret in (PASSWORD, "Wr0ng", "Guess"):
            self.assertNotIn(secret, text)
            self.assertNotIn(secret, str(raised.exception))


FORKED_ROWS = 5000  # many blocks: the next one is read ahead when the child is forked


def exit_status_within_10s(pid):
    """The child's exit status, or None when it has not ended within 10 s (it is killed then)."""
    until = time.monotonic() + 10
    while time.monotonic() < until:
        ended, status = os.waitpid(pid, os.WNOHANG)
        if ended:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return None


def inherited_connection_outcome(connection):
    """In the child: 0 when its query is refused with 08S01 and closing the connection works."""
    try:
        connection.execute("select 1")
        return 1
    except pyodbc.Error as error:
        if error.args[0] != "08S01" or "connection inherited across fork()" not in error.args[1]:
            return 2
    connection.close()
    return 0


class PyodbcForkTest(unittest.TestCase):
    def test_a_child_cannot_use_the_connection_and_the_parent_reads_on(self):
        # Over TLS a child that closed the stream (close notify) or sent on it would break the parent's.
        for name in ("tcp", "tls"):
            with self.subTest(name):
                connection = pyodbc.connect(login_string(name), autocommit=True)
                cursor = connection.execute("select * from plexor_synthetic(%d)" % FORKED_ROWS)
                first = cursor.fetchone()[0]
                sessions_closed = len(servers[name].requests("CloseSession"))
                pid = os.fork()
                if pid == 0:
                    os._exit(inherited_connection_outcome(connection))
                self.assertEqual(exit_status_within_10s(pid), 0)
                self.assertEqual(len(servers[name].requests("CloseSession")), sessions_closed)
                rest = [row[0] for row in cursor.fetchall()]
                self.assertEqual(rest, list(range(first + 1, first + FORKED_ROWS)))
                self.assertEqual(connection.execute("select 2").fetchone()[0], 2)
                connection.close()


if __name__ == "__main__":
    unittest.main()
