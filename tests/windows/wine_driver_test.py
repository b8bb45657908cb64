"""The Windows driver (plexorodbc.dll) under Wine against the Linux test server on loopback.

No Driver Manager under Wine loads a Windows driver (Wine's odbc32 hands every call to the host's
unixODBC), so driver_harness.exe loads the DLL and calls its wide entry points as the Windows
Driver Manager does; the same harness built for Linux loads the Linux library, and what both
answer is compared. Each Wine step runs within its own bound, in a private WINEPREFIX that
wineserver -k ends. Environment: PLEXOR_WINDOWS_BUILD (plexorodbc.dll, driver_harness.exe),
PLEXOR_LINUX_DRIVER, PLEXOR_LINUX_HARNESS, and the test server's (tests/support/testserver.py).
"""
import glob
import os
import signal
import subprocess
import unittest

from testserver import TestServer, tls_file
from wine_prefix import DRIVER, WinePrefix, windows_path

BUILD = os.environ["PLEXOR_WINDOWS_BUILD"]
LINUX_DRIVER = os.environ["PLEXOR_LINUX_DRIVER"]
LINUX_HARNESS = os.environ["PLEXOR_LINUX_HARNESS"]
STEP_S = 120  # one harness run: generous for a loaded machine, bounded still
ODBC_INI = r"HKCU\Software\ODBC\ODBC.INI"
USER, PASSWORD = "demo", "pässwörd"
HUNDRED_THOUSAND = ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                    "SELECT i, 'row ' || i FROM n")


def driver_string(server, **keys):
    pairs = {"DRIVER": "{%s}" % DRIVER, "SERVER": server.host, "PORT": str(server.port), "UID": USER,
             "PWD": "{%s}" % PASSWORD}
    pairs.update(keys)
    return ";".join("%s=%s" % pair for pair in pairs.items() if pair[1] is not None)


class WineDriverTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = WinePrefix("plexor-wine-driver-")
        cls.env = cls.wine.env
        cls.wine.register_driver(os.path.join(BUILD, "plexorodbc.dll"))
        cls.server = TestServer(user=USER, password=PASSWORD)
        cls.tls_server = TestServer(user=USER, password=PASSWORD, tls=True)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.tls_server.stop()
        cls.wine.end()

    def run_harness(self, command, steps, stdin=None):
        process = subprocess.run(command + list(steps), env=self.env, input=stdin, capture_output=True,
                                 encoding="utf-8", errors="replace", timeout=STEP_S)
        # The driver never writes on the application's standard error.
        self.assertEqual(process.stderr, "")
        return process.stdout.replace("\r", "").splitlines()

    def windows(self, *steps, stdin=None):
        command = ["wine", os.path.join(BUILD, "driver_harness.exe"), windows_path(os.path.join(BUILD, "plexorodbc.dll"))]
        return self.run_harness(command, steps, stdin)

    def linux(self, *steps):
        return self.run_harness([LINUX_HARNESS, LINUX_DRIVER], steps)

    def assert_same_as_linux(self, *steps):
        answer = self.windows(*steps)
        self.assertEqual(answer, self.linux(*steps))
        self.assertFalse([line for line in answer if line.startswith("error")], answer)
        return answer

    def error_states(self, answer):
        return [line.split(" ")[1] for line in answer if line.startswith("error")]

    def test_queries_read_every_column_kind_as_on_linux(self):
        answer = self.assert_same_as_linux(
            "connect", driver_string(self.server),
            "query", "SELECT * FROM all_types ORDER BY id",
            "query", "SELECT * FROM orders ORDER BY order_id",
            "query", "SELECT 'héllo €' AS greeting, CAST(NULL AS STRING) AS absent",
            "params", "SELECT customer, ? AS echoed FROM orders WHERE order_id = ?", "héllo €", "i:1002", "--",
            "count", HUNDRED_THOUSAND)
        self.assertIn("row\théllo €\t\\N", answer)
        self.assertIn("row\tAlan Turing\théllo €", answer)
        self.assertEqual(answer[-1], "rows 100000")

    def test_the_catalog_reads_as_on_linux(self):
        answer = self.assert_same_as_linux("connect", driver_string(self.server), "tables", "columns", "all_types")
        self.assertTrue(any("\tall_types\tc_decimal\t" in line for line in answer), answer)

    def test_refused_sign_ons_say_why(self):
        cases = [
            ("a wrong password", {"PWD": "wrong"}, "28000", "Error validating the login"),
            ("Kerberos", {"AUTHMECH": "GSSAPI", "KRBHOSTFQDN": "localhost"}, None,
             "Kerberos (AUTHMECH=GSSAPI) is not available in the Windows build"),
            ("Kerberos over HTTP", {"AUTHMECH": "GSSAPI", "TRANSPORTMODE": "http"}, None,
             "Kerberos (AUTHMECH=GSSAPI) is not available in the Windows build"),
        ]
        for name, keys, state, words in cases:
            with self.subTest(name):
                answer = self.windows("connect", driver_string(self.server, **keys))
                self.assertNotIn("connected", answer)
                self.assertIn(words, "\n".join(answer))
                if state:
                    self.assertEqual(self.error_states(answer), self.error_states(self.linux(
                        "connect", driver_string(self.server, **keys))))
                    self.assertIn(state, self.error_states(answer))

    def test_tls_checks_the_server_with_openssl(self):
        server = self.tls_server
        ca = tls_file("ca.pem")
        with TestServer(user=USER, password=PASSWORD, tls=True, tls_cert=tls_file("wrong-host.pem"),
                        tls_key=tls_file("wrong-host.key")) as wrong_host:
            cases = [
                ("the CA given", server, {"SSL": "1", "TSTPATH": windows_path(ca)}, True),
                ("a certificate for another host", wrong_host, {"SSL": "1", "TSTPATH": windows_path(ca)}, False),
            ]
            for name, peer, keys, connects in cases:
                with self.subTest(name):
                    answer = self.windows("connect", driver_string(peer, **keys), "query", "SELECT 'héllo €'")
                    self.assertEqual("connected" in answer, connects, answer)
                    if connects:
                        self.assertIn("row\théllo €", answer)
                    else:
                        self.assertEqual(self.error_states(answer), self.error_states(self.linux(
                            "connect", driver_string(peer, **dict(keys, TSTPATH=ca)))))

    def test_http_and_https_transports_through_libcurl(self):
        http = ("--transport", "http")
        with TestServer(user=USER, password=PASSWORD, extra_args=http) as plain, \
                TestServer(user=USER, password=PASSWORD, tls=True, extra_args=http) as tls:
            cases = [
                ("HTTP", plain, {"TRANSPORTMODE": "http"}),
                ("HTTPS", tls, {"TRANSPORTMODE": "http", "SSL": "1", "TSTPATH": windows_path(tls_file("ca.pem"))}),
            ]
            for name, server, keys in cases:
                with self.subTest(name):
                    answer = self.windows("connect", driver_string(server, **keys),
                                          "params", "SELECT ? AS echoed", "héllo €", "--")
                    self.assertEqual(answer, ["connected", "columns\techoed:12", "row\théllo €"])

    def test_tls_trusts_the_windows_root_store_without_tstpath(self):
        """Wine keeps the user's ROOT store in its registry, and its crypt32 lets a program add to
        it: the CA added there is trusted by a connect that names no TSTPATH, and refused before."""
        untrusted = self.windows("connect", driver_string(self.tls_server, SSL="1"))
        self.assertEqual(self.error_states(untrusted), self.error_states(self.linux(
            "connect", driver_string(self.tls_server, SSL="1"))))
        self.assertNotIn("connected", untrusted)
        self.assertEqual(self.windows("addroot", windows_path(tls_file("ca.pem"))), ["added"])
        answer = self.windows("connect", driver_string(self.tls_server, SSL="1"), "query", "SELECT 1 AS one")
        self.assertEqual(answer, ["connected", "columns\tone:-5", "row\t1"])

    def test_a_data_source_written_by_config_dsn_connects(self):
        attributes = "DSN=wine-vendrel;SERVER=%s;PORT=%d;UID=%s;PWD=%s" % (
            self.server.host, self.server.port, USER, PASSWORD)
        self.assertEqual(self.windows("configdsn", DRIVER, attributes), ["configured"])
        stored = subprocess.run(["wine", "reg", "query", ODBC_INI + "\\wine-vendrel", "/v", "PWD"], env=self.env,
                                capture_output=True, encoding="utf-8", errors="replace", timeout=STEP_S,
                                stdin=subprocess.DEVNULL).stdout
        self.assertIn("plexor-protected:v1:", stored)  # the password kept through the data-protection API
        answer = self.windows("connect", "DSN=wine-vendrel",
                              "query", "SELECT customer FROM orders WHERE order_id = 1001")
        self.assertEqual(answer, ["connected", "columns\tcustomer:12", "row\tAda Lovelace"])
        # The log, in the user's profile folder, names the connect and never the password.
        logs = glob.glob(os.path.join(self.wine.folder, "drive_c", "users", "*", "vendrel-logs", "odbc-*.log"))
        text = "".join(open(path, encoding="utf-8", errors="replace").read() for path in logs)
        self.assertIn("SQLDriverConnectW", text)
        self.assertNotIn(PASSWORD, text)

    def stopped_server_run(self, command, before, after):
        """The error states of the steps before and after the server is stopped (SIGSTOP)."""
        with TestServer(user=USER, password=PASSWORD) as server:
            process = subprocess.Popen(
                command + ["connect", driver_string(server, CONNECTIONTIMEOUT="3")] + before + ["wait"] + after,
                env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                encoding="utf-8", errors="replace")
            lines = []
            try:
                for line in process.stdout:
                    lines.append(line)
                    if line.strip() == "waiting":
                        break
                os.kill(server._process.pid, signal.SIGSTOP)
                try:
                    lines.append(process.communicate("go\n", timeout=STEP_S)[0])
                finally:
                    os.kill(server._process.pid, signal.SIGCONT)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
        return self.error_states("".join(lines).replace("\r", "").splitlines())

    def test_timeouts_and_cancel_as_on_linux(self):
        windows = ["wine", os.path.join(BUILD, "driver_harness.exe"), windows_path(os.path.join(BUILD, "plexorodbc.dll"))]
        linux = [LINUX_HARNESS, LINUX_DRIVER]
        cases = [
            # A statement that runs past its query timeout, then a fetch cancelled while the server
            # is stopped, and the connection that is dead after it.
            ("query timeout, cancel", ["timeout", "1", "-- plexor:sleep 20000\nSELECT 1",
                                       "open", "SELECT * FROM plexor_synthetic(2000000)"],
             ["cancelrest", "1000", "query", "SELECT 1"], ["HYT00", "HY008", "08S01"]),
            # A request the stopped server never answers ends at CONNECTIONTIMEOUT (3 s), even where
            # the statement's own timeout is shorter: the query timeout bounds the operation's run
            # as the server reports it.
            ("stopped server", [], ["timeout", "1", "SELECT 1", "query", "SELECT 2"], ["HYT01", "08S01"]),
        ]
        for name, before, after, states in cases:
            with self.subTest(name):
                answer = self.stopped_server_run(windows, before, after)
                self.assertEqual(answer, self.stopped_server_run(linux, before, after))
                self.assertEqual(answer, states)

if __name__ == "__main__":
    unittest.main()
