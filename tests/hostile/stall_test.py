"""Query timeouts and SQLCancel against the real test server, through unixODBC
and pyodbc: a statement that runs too long is cancelled with HYT00; SQLCancel
from another thread returns within about a second, also while the server is
stopped (SIGSTOP) under a fetch, and then the statement fails with HY008 and
the connection is dead.
"""
import os
import signal
import threading
import time
import unittest

from odbc_sandbox import OdbcSandbox, driver_string

SANDBOX = OdbcSandbox("plexor-stall-")

import pyodbc  # noqa: E402  (after the configuration above)
from testserver import TestServer  # noqa: E402

USER = "tester"
PASSWORD = "secret"
SLEEPING_QUERY = "-- plexor:sleep %d\nSELECT 1"
# "Within about a second", with room for a loaded machine.
CANCEL_BOUND_S = 2.0
servers = {}


def setUpModule():
    servers["plain"] = TestServer(user=USER, password=PASSWORD)


def tearDownModule():
    for server in servers.values():
        server.stop()
    SANDBOX.remove()


def connect(**settings):
    return pyodbc.connect(driver_string(servers["plain"], user=USER, password=PASSWORD, **settings))


class InThread:
    """Runs call on a thread of its own; join() gives what it raised."""

    def __init__(self, call):
        self.error = None
        self.finished_at = None
        self.thread = threading.Thread(target=self._run, args=(call,), daemon=True)
        self.thread.start()

    def _run(self, call):
        try:
            call()
        except pyodbc.Error as error:
            self.error = error
        self.finished_at = time.monotonic()

    def join(self, timeout):
        self.thread.join(timeout)
        return not self.thread.is_alive()


class QueryTimeout(unittest.TestCase):
    def assertTimesOut(self, connection, cursor, limit_s):
        started = time.monotonic()
        with self.assertRaises(pyodbc.Error) as raised:
            cursor.execute(SLEEPING_QUERY % 10000)
        self.assertEqual(raised.exception.args[0], "HYT00", raised.exception)
        self.assertLess(time.monotonic() - started, limit_s + 2.5)
        # A timeout is the statement's, not the connection's.
        self.assertEqual(connection.cursor().execute("SELECT 1").fetchone()[0], 1)

    def test_statement_attribute(self):
        connection = connect()
        connection.timeout = 1  # SQL_ATTR_QUERY_TIMEOUT on every statement pyodbc makes
        self.assertTimesOut(connection, connection.cursor(), 1)

    def test_connection_key(self):
        connection = connect(QUERYTIMEOUT=1)
        self.assertTimesOut(connection, connection.cursor(), 1)


class Cancel(unittest.TestCase):
    def cancelDuring(self, cursor, work, ends_within_s, still_waiting):
        """SQLCancel of cursor half a second into work (on a thread of its own) returns at
        once and ends work within ends_within_s with an error; that error."""
        running = InThread(work)
        time.sleep(0.5)
        started = time.monotonic()
        cursor.cancel()
        self.assertLess(time.monotonic() - started, CANCEL_BOUND_S)
        self.assertTrue(running.join(ends_within_s), still_waiting)
        self.assertIsNotNone(running.error)
        return running.error

    def cancelRunningStatement(self, connection, ends_within_s):
        """SQLCancel of a long statement returns at once and ends it; what the statement raised."""
        cursor = connection.cursor()
        error = self.cancelDuring(cursor, lambda: cursor.execute(SLEEPING_QUERY % 20000), ends_within_s,
                                  "the statement still runs after SQLCancel")
        self.assertEqual(connection.cursor().execute("SELECT 1").fetchone()[0], 1, "the connection is alive")
        return error

    def test_cancel_while_the_operation_runs(self):
        self.cancelRunningStatement(connect(), CANCEL_BOUND_S)

    def test_cancel_while_the_server_holds_a_poll(self):
        # A server that holds each poll 0.4 s (long polling): the poll comes back within the
        # cancel's wait, the cancel goes out then and the connection goes on.
        server = servers.setdefault("long-poll", TestServer(user=USER, password=PASSWORD,
                                                            extra_args=("--long-poll-ms", "400")))
        error = self.cancelRunningStatement(
            pyodbc.connect(driver_string(server, user=USER, password=PASSWORD)), CANCEL_BOUND_S)
        self.assertEqual(error.args[0], "HY008", error)

    def test_cancel_while_a_stopped_server_holds_a_fetch(self):
        server = servers.setdefault("stoppable", TestServer(user=USER, password=PASSWORD))
        connection = pyodbc.connect(driver_string(server, user=USER, password=PASSWORD))
        cursor = connection.cursor()
        cursor.execute("SELECT * FROM plexor_synthetic(2000000)")
        cursor.fetchmany(10)
        os.kill(server._process.pid, signal.SIGSTOP)
        try:
            error = self.cancelDuring(cursor, cursor.fetchall, CANCEL_BOUND_S,
                                      "the fetch still waits after SQLCancel")
            self.assertEqual(error.args[0], "HY008", error)
            started = time.monotonic()
            with self.assertRaises(pyodbc.Error) as raised:
                connection.cursor().execute("SELECT 1")
            self.assertEqual(raised.exception.args[0], "08S01", raised.exception)
            self.assertLess(time.monotonic() - started, 1.0)
        finally:
            os.kill(server._process.pid, signal.SIGCONT)

    def test_cancel_from_a_second_thread_around_a_fetchmany_loop(self):
        # unixODBC closes its own view of the cursor on any SQLCancel that succeeds
        # outside an execution, so a fetch after one is its HY010; the driver leaves
        # the result alone (ODBC 3), so a fetch it runs never fails from the server.
        connection = connect()
        cursor = connection.cursor()
        cursor.execute("SELECT * FROM plexor_synthetic(300000)")
        stop = threading.Event()
        refusals = []

        def cancelRepeatedly():
            while not stop.wait(0.002):
                try:
                    cursor.cancel()
                except pyodbc.Error as error:
                    refusals.append(error)

        canceller = threading.Thread(target=cancelRepeatedly, daemon=True)
        canceller.start()
        try:
            rows = 0
            while True:
                try:
                    block = cursor.fetchmany(1000)
                except pyodbc.Error as error:
                    self.assertEqual(error.args[0], "HY010", error)
                    break
                if not block:
                    break
                rows += len(block)
        finally:
            stop.set()
            canceller.join(CANCEL_BOUND_S)
        self.assertFalse(canceller.is_alive(), "SQLCancel still waits")
        self.assertEqual(refusals, [], "SQLCancel with nothing running failed")
        self.assertEqual(cursor.execute("SELECT 1").fetchone()[0], 1, "the statement runs again")


if __name__ == "__main__":
    unittest.main()
