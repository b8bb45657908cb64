"""Clients of the iODBC Driver Manager (libiodbc) and libplexorodbc-iodbc.so:
iODBC's own iodbctest, an ANSI application that iODBC serves through the
driver's wide entry points (it converts the text in the application's
locale), iodbc_wide_client, a wide application (SQLWCHAR is wchar_t, UCS-4),
and iODBC's installer (libiodbcinst) calling ConfigDSN and ConfigDSNW.

iODBC reads ODBCINI and ODBCINSTINI as paths (unixODBC reads ODBCINSTINI
under ODBCSYSINI) and its system files from SYSODBCINI and SYSODBCINSTINI,
else /etc/odbc.ini and /etc/odbcinst.ini: all four point into the sandbox, so
the machine's files are never read.
"""
import ctypes
import os
import subprocess
import unittest

from odbc_sandbox import OdbcSandbox, data_source, driver_string, protected, run_client

SANDBOX = OdbcSandbox("plexor-iodbc-")
ODBCINST = os.path.join(SANDBOX.folder, "odbcinst.ini")
os.environ.update(ODBCINSTINI=ODBCINST, SYSODBCINSTINI=ODBCINST, SYSODBCINI=SANDBOX.odbc_ini)

from testserver import TestServer  # noqa: E402

USER = "analyst"
PASSWORD = "s3cret;iodbc"
servers = {}


def setUpModule():
    servers["tcp"] = TestServer(user=USER, password=PASSWORD)
    server = servers["tcp"]
    SANDBOX.write_data_sources(
        data_source("plexor_iodbc", server, user=USER, password=protected(PASSWORD)),
        data_source("plexor_iodbc_wrong_password", server, user=USER, password=protected("not it")))


def tearDownModule():
    for server in servers.values():
        server.stop()
    SANDBOX.remove()


def iodbctest(connection, statements, locale="C"):
    """iodbctest's output (standard output and error) for the statements, one a line."""
    environment = dict(os.environ, LC_ALL=locale)
    done = subprocess.run(["iodbctest", connection], input=(statements + "\nquit\n").encode(),
                          capture_output=True, timeout=60, env=environment)
    return done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")


class Iodbctest(unittest.TestCase):
    def test_a_data_source_runs_a_query(self):
        output = iodbctest("DSN=plexor_iodbc", "SELECT customer, amount FROM orders ORDER BY order_id")
        self.assertIn("(libplexorodbc-iodbc.so)", output)
        for row in ("Ada Lovelace", "Alan Turing", "Grace Hopper", "2500.50"):
            self.assertIn(row, output)
        self.assertIn("result set 1 returned 3 rows", output)

    def test_non_ascii_text_goes_both_ways_in_a_utf8_locale(self):
        # The statement reaches the driver as wide text that iODBC converted
        # from the locale's UTF-8; the value comes back as SQL_C_CHAR data,
        # which iODBC passes on as it is. (iODBC 3.52 cuts a name or message
        # it converts back to as many bytes as it has characters, so the
        # column's name is ASCII here.)
        output = iodbctest("DSN=plexor_iodbc", "SELECT 'h\u00e9llo \u20ac \U0001F600' AS greeting",
                           locale="C.UTF-8")
        self.assertIn("greeting", output)
        self.assertIn("h\u00e9llo \u20ac \U0001F600", output)

    def test_errors_read_in_words(self):
        # The first complaint about iODBC: a connect's error text came out as
        # UTF-16 read as UCS-4, unreadable, with no SQLSTATE.
        cases = [("wrong password", "DSN=plexor_iodbc_wrong_password", "SELECT 1", "SQLSTATE=28000"),
                 ("no server", "DRIVER={Korvane Plexor};PORT=1;UID=a;PWD=b", "SELECT 1", "SERVER"),
                 ("unknown table", "DSN=plexor_iodbc", "SELECT * FROM no_such_table", "no_such_table")]
        for name, connection, statement, expected in cases:
            with self.subTest(name):
                self.assertIn(expected, iodbctest(connection, statement))


ODBC_ADD_DSN, ODBC_REMOVE_DSN = 1, 3


def config_data_source(wide, request, attributes):
    """SQLConfigDataSource (wide: SQLConfigDataSourceW, wchar_t text) of libiodbcinst without a window:
    (done, the installer's first error text)."""
    installer = ctypes.CDLL("libiodbcinst.so.2")
    listed = "".join(attribute + "\0" for attribute in attributes) + "\0"
    if wide:
        done = installer.SQLConfigDataSourceW(None, ctypes.c_ushort(request), "Korvane Plexor",
                                              (ctypes.c_wchar * len(listed))(*listed))
    else:
        done = installer.SQLConfigDataSource(None, ctypes.c_ushort(request), b"Korvane Plexor",
                                             listed.encode())
    code = ctypes.c_uint32(0)
    text = ctypes.create_string_buffer(512)
    length = ctypes.c_ushort(0)
    installer.SQLInstallerError(ctypes.c_ushort(1), ctypes.byref(code), text, ctypes.c_ushort(512),
                                ctypes.byref(length))
    return bool(done), text.value.decode("utf-8", "replace")


def odbc_ini():
    with open(SANDBOX.odbc_ini, encoding="utf-8") as ini:
        return ini.read()


class ConfigDataSource(unittest.TestCase):
    def test_both_forms_add_a_data_source_that_connects_and_remove_it(self):
        server = servers["tcp"]
        for wide, name in ((False, "configured_ansi"), (True, "configured_wide_\u00e9\U0001F600")):
            with self.subTest(name):
                done, error = config_data_source(wide, ODBC_ADD_DSN, [
                    "DSN=" + name, "SERVER=" + server.host, "PORT=%d" % server.port, "UID=" + USER,
                    "PWD=" + PASSWORD])
                self.assertTrue(done, error)
                self.assertIn("[%s]" % name, odbc_ini())
                self.assertNotIn(PASSWORD, odbc_ini(), "the password is stored protected")
                output = iodbctest("DSN=" + name, "SELECT customer FROM orders", locale="C.UTF-8")
                self.assertIn("result set 1 returned 3 rows", output)
                done, error = config_data_source(wide, ODBC_REMOVE_DSN, ["DSN=" + name])
                self.assertTrue(done, error)
                self.assertNotIn(name, odbc_ini())

    def test_missing_attributes_fail_with_an_installer_error(self):
        done, error = config_data_source(True, ODBC_ADD_DSN, ["DSN=incomplete", "SERVER=h", "UID=u"])
        self.assertFalse(done)
        self.assertEqual(error, "Password cannot be empty")
        self.assertNotIn("incomplete", odbc_ini())


class WideClient(unittest.TestCase):
    def test_every_case_holds(self):
        connection = driver_string(servers["tcp"], user=USER, password=PASSWORD)
        code, out, err = run_client([os.environ["PLEXOR_IODBC_WIDE_CLIENT"], connection], "")
        self.assertNotIn("FAIL", out, out + err)
        self.assertEqual(code, 0, out + err)
        self.assertIn("ok error_text_readable", out)


if __name__ == "__main__":
    unittest.main()
