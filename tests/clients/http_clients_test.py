"""TRANSPORTMODE=http from real clients (pyodbc, isql -k) through unixODBC: through a
loopback proxy (forwarded HTTP, tunnelled HTTPS, with and without proxy
credentials), the environment's proxy only with USEPROXYENV=1, and a bearer
token kept protected in a data source.
"""
import os
import subprocess
import sys
import unittest

from odbc_sandbox import OdbcSandbox, data_source, driver_string, run_client

SANDBOX = OdbcSandbox("plexor-http-clients-")

import pyodbc  # noqa: E402  (after the configuration above)
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from http_proxy import HttpProxy  # noqa: E402
from testserver import TestServer, tls_file  # noqa: E402

USER = "analyst"
PASSWORD = "Tw0;secret"
TOKEN = "b3arer-t0ken"
HTTP = {"TRANSPORTMODE": "http"}
HTTPS = {"TRANSPORTMODE": "http", "SSL": 1, "TSTPATH": tls_file("ca.pem")}
servers = {}


def setUpModule():
    http_args = ["--transport", "http", "--http-token", TOKEN]
    servers["http"] = TestServer(user=USER, password=PASSWORD, record=True, extra_args=http_args)
    servers["https"] = TestServer(user=USER, password=PASSWORD, tls=True, extra_args=http_args)
    protected = subprocess.run([os.environ["PLEXOR_PROTECT_TOOL"]], input=(TOKEN + "\n").encode(),
                               capture_output=True, check=True, timeout=30).stdout.decode().strip()
    SANDBOX.write_data_sources(data_source("plexor_token", servers["http"], user=USER, password="unused",
                                           TRANSPORTMODE="http", AUTHMECH="TOKEN", TOKEN=protected))


def tearDownModule():
    for server in servers.values():
        server.stop()
    SANDBOX.remove()


def login(name, **settings):
    keys = dict(HTTPS if name == "https" else HTTP, **settings)
    return driver_string(servers[name], host="localhost", user=USER, password="{%s}" % PASSWORD, **keys)


def orders(connection_string):
    with pyodbc.connect(connection_string, timeout=10) as connection:
        return connection.cursor().execute("SELECT order_id FROM orders ORDER BY order_id").fetchall()


class ThroughAProxy(unittest.TestCase):
    def test_requests_go_through_the_proxy_keys_proxy(self):
        cases = [("http", None, "POST"), ("https", None, "CONNECT"), ("http", ("pu", "pp"), "POST"),
                 ("https", ("pu", "pp"), "CONNECT")]
        for name, credentials, method in cases:
            with self.subTest(server=name, credentials=credentials), \
                    HttpProxy(*(credentials or ())) as proxy:
                keys = {"PROXYHOST": "127.0.0.1", "PROXYPORT": proxy.port}
                if credentials:
                    keys.update(PROXYUID=credentials[0], PROXYPWD=credentials[1])
                self.assertEqual(len(orders(login(name, **keys))), 3)
                self.assertTrue(proxy.seen, "the proxy saw nothing")
                self.assertEqual({seen for seen in proxy.seen}, {(method, credentials is not None)})

    def test_proxy_asking_for_credentials_refuses_a_connect_without(self):
        for name in ("http", "https"):
            with self.subTest(server=name), HttpProxy("pu", "pp") as proxy:
                keys = {"PROXYHOST": "127.0.0.1", "PROXYPORT": proxy.port, "PROXYUID": "pu", "PROXYPWD": "wrong"}
                with self.assertRaises(pyodbc.Error) as refused:
                    orders(login(name, **keys))
                self.assertIn("407", str(refused.exception))
                self.assertNotIn("wrong", str(refused.exception))

    def test_environment_proxy_counts_only_when_asked_for(self):
        with HttpProxy() as proxy:
            os.environ["http_proxy"] = "http://127.0.0.1:%d" % proxy.port
            try:
                self.assertEqual(len(orders(login("http"))), 3)
                self.assertEqual(proxy.seen, [], "a stray http_proxy was used")
                self.assertEqual(len(orders(login("http", USEPROXYENV=1))), 3)
                self.assertTrue(proxy.seen)
            finally:
                del os.environ["http_proxy"]

    def test_isql_queries_through_the_proxy_over_https(self):
        with HttpProxy() as proxy:
            code, out, err = run_client(["isql", "-k", "-b", login("https", PROXYHOST="127.0.0.1", PROXYPORT=proxy.port)],
                                        "SELECT customer FROM orders WHERE order_id = 1002\n")
            self.assertEqual(code, 0, out + err)
            self.assertIn("Alan Turing", out)
            self.assertIn(("CONNECT", False), proxy.seen)


class BearerToken(unittest.TestCase):
    def test_protected_token_of_a_data_source_signs_on(self):
        first = len(servers["http"].requests("http"))
        self.assertEqual(len(orders("DSN=plexor_token")), 3)
        ways = [request["auth"] for request in servers["http"].requests("http")[first:]]
        self.assertEqual(ways[0], "bearer")
        self.assertEqual(set(ways[1:]), {"cookie"}, ways)
        with open(SANDBOX.odbc_ini) as ini:
            self.assertNotIn(TOKEN, ini.read(), "the token is stored in clear")


if __name__ == "__main__":
    unittest.main()
