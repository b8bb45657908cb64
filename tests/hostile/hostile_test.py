"""The driver against a server that stalls or answers with malformed replies,
through unixODBC and pyodbc: each failing call fails with the right SQLSTATE
within its time bound, the process's memory stays bounded, and a connection
whose reply could not be read is dead: the next call fails at once with 08S01.

Cases are the server's (hostile_server.CASES); see the notes file
hostile-server.md for adding one.
"""
import resource
import sys
import threading
import time
import unittest

from odbc_sandbox import OdbcSandbox

SANDBOX = OdbcSandbox("plexor-hostile-")

import pyodbc  # noqa: E402  (after the configuration above)
from hostile_server import ASKED, BAD_REPLIES, HostileServer, PASSWORD, USER  # noqa: E402

# Small limits, so that a stall costs a test two seconds.
LIMITS = "LOGINTIMEOUT=2;CONNECTIONTIMEOUT=2"
# What a failing call may take beyond its limit, and what "at once" means.
SLACK_S = 2.0
AT_ONCE_S = 1.0
# SQLCancel returns within about a second, with room for a loaded machine.
CANCEL_BOUND_S = 2.0
# Well under the frame bound: announcing a large frame must cost nothing until its bytes come.
PEAK_MEMORY_BOUND_KB = 160 * 1024


def tearDownModule():
    SANDBOX.remove()
    print("peak memory of the client: %d KiB" % resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, file=sys.stderr)


def connection_string(server, extra=LIMITS):
    return "DRIVER={Korvane Plexor};SERVER=127.0.0.1;PORT=%d;UID=%s;PWD={%s};%s" % (
        server.port, USER, PASSWORD, extra)


def sqlstate(error):
    return error.args[0] if error.args else ""


def on_a_thread(call):
    """Runs call on a thread of its own: the thread, and the list of what it raised."""
    raised = []

    def run():
        try:
            call()
        except pyodbc.Error as error:
            raised.append(error)

    running = threading.Thread(target=run, daemon=True)
    running.start()
    return running, raised


class Hostile(unittest.TestCase):
    def assertFailsWith(self, state, bound_s, call):
        """call() raises pyodbc.Error with state within bound_s seconds."""
        started = time.monotonic()
        with self.assertRaises(pyodbc.Error) as raised:
            call()
        elapsed = time.monotonic() - started
        self.assertEqual(sqlstate(raised.exception), state, raised.exception)
        self.assertLess(elapsed, bound_s, "took %.1f s: %s" % (elapsed, raised.exception))
        return raised.exception

    def assertDead(self, connection):
        """The connection refuses the next request at once, without the server."""
        self.assertFailsWith("08S01", AT_ONCE_S, lambda: connection.cursor().execute("SELECT 1"))

    def assertMemoryBounded(self):
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        self.assertLess(peak, PEAK_MEMORY_BOUND_KB, "peak memory %d KiB" % peak)

    def assertCancelEnds(self, cursor, run, settle_s):
        """run() on a thread, cancelled after settle_s: SQLCancel returns within its bound and run fails with HY008."""
        running, raised = on_a_thread(run)
        time.sleep(settle_s)
        started = time.monotonic()
        cursor.cancel()
        self.assertLess(time.monotonic() - started, CANCEL_BOUND_S)
        running.join(SLACK_S)
        self.assertFalse(running.is_alive(), "the call still waits after SQLCancel")
        self.assertEqual([sqlstate(error) for error in raised], ["HY008"], raised)

    def test_well_formed_server_answers(self):
        with HostileServer("well-formed") as server:
            connection = pyodbc.connect(connection_string(server))
            rows = connection.cursor().execute("SELECT id FROM t").fetchall()
            self.assertEqual([row[0] for row in rows], [1, 2, 3])
            connection.close()

    # pyodbc tries a failed connect a second time (as ANSI, which unixODBC
    # hands to the same wide entry): a connect may take twice its limit.
    # A session answer trickled a byte every 0.5 s keeps each wait short; the
    # login timeout bounds the connect as a whole.
    def test_stalls_while_connecting_are_a_login_timeout(self):
        for case in ("silent-after-accept", "silent-mid-sasl", "silent-open-session", "trickled-open-session"):
            with self.subTest(case), HostileServer(case) as server:
                self.assertFailsWith("HYT00", 2 * 2 + SLACK_S,
                                     lambda: pyodbc.connect(connection_string(server)))

    def test_login_timeout_attribute_wins_over_the_default(self):
        # pyodbc's timeout is SQL_ATTR_LOGIN_TIMEOUT; without it the connect would wait 30 s.
        with HostileServer("silent-mid-sasl") as server:
            self.assertFailsWith("HYT00", 2 * 1 + SLACK_S,
                                 lambda: pyodbc.connect(connection_string(server, ""), timeout=1))

    def assertQueryKillsTheConnection(self, case, state, bound_s):
        """Against server case, a query and its fetch fail with state within bound_s; then the connection is dead."""
        with self.subTest(case), HostileServer(case) as server:
            connection = pyodbc.connect(connection_string(server))
            cursor = connection.cursor()
            self.assertFailsWith(state, bound_s, lambda: cursor.execute("SELECT id FROM t").fetchall())
            self.assertDead(connection)
            self.assertMemoryBounded()

    def test_silence_under_a_request_is_a_connection_timeout_and_kills_the_connection(self):
        for case in ("silent-execute", "silent-mid-fetch", "truncated-frame", "frame-of-255m-then-silence",
                     "silent-second-fetch"):
            self.assertQueryKillsTheConnection(case, "HYT01", 2 + SLACK_S)

    def test_malformed_replies_kill_the_connection(self):
        for case in ("frame-of-2g", "wrong-field-type"):
            self.assertQueryKillsTheConnection(case, "08S01", SLACK_S)

    # What a bad reply to each request the driver makes does, and how the
    # driver comes to make it. A connect that fails is tried twice by pyodbc.
    def connect_fails(self, server):
        error = self.assertFailsWith("08001", 2 * SLACK_S, lambda: pyodbc.connect(connection_string(server)))
        self.assertIn("Malformed", str(error))

    def query_fails(self, server, extra=LIMITS, run=lambda cursor: cursor.execute("SELECT id FROM t").fetchall()):
        connection = pyodbc.connect(connection_string(server, extra))
        error = self.assertFailsWith("08S01", SLACK_S, lambda: run(connection.cursor()))
        self.assertIn("Malformed", str(error))
        self.assertDead(connection)

    def tables_fail(self, server):
        self.query_fails(server, LIMITS + ";CATALOGSOURCE=metadata", lambda cursor: cursor.tables().fetchall())

    def close_is_logged(self, server):
        # A close nobody waits for: its reply is read whole with the next
        # request's, and its failure logged; the next request's own reply is sound.
        connection = pyodbc.connect(connection_string(server))
        connection.cursor().execute("SELECT id FROM t").fetchall()
        connection.cursor().execute("SELECT id FROM t").fetchall()  # the server has no rows left to send

    def cancel_drops_the_connection(self, server):
        # Only SQLCancel's own request waits here: the connection timeout is long.
        connection = pyodbc.connect(connection_string(server, "LOGINTIMEOUT=2;CONNECTIONTIMEOUT=60"))
        cursor = connection.cursor()
        self.assertCancelEnds(cursor, lambda: cursor.execute("SELECT id FROM t"), 0.3)
        # The call that finds the dropped transport says why; every later one that it is lost.
        with self.assertRaises(pyodbc.Error) as raised:
            connection.cursor().execute("SELECT 1")
        self.assertIn(sqlstate(raised.exception), ("HY008", "08S01"), raised.exception)
        self.assertDead(connection)

    ANSWERED = {
        "OpenSession": connect_fails,
        "GetInfo": connect_fails,
        "ExecuteStatement": query_fails,
        "GetOperationStatus": query_fails,
        "GetResultSetMetadata": query_fails,
        "FetchResults": query_fails,
        "CloseOperation": close_is_logged,
        "GetTables": tables_fail,
        "CancelOperation": cancel_drops_the_connection,
    }

    def test_replies_announcing_more_than_they_hold_are_refused_before_anything_is_sized(self):
        self.assertEqual(set(self.ANSWERED), set(ASKED))
        for bad in BAD_REPLIES:
            for asked in ASKED:
                with self.subTest(bad=bad, asked=asked), HostileServer("%s@%s" % (bad, asked)) as server:
                    self.ANSWERED[asked](self, server)
                    self.assertMemoryBounded()

    def test_an_unframed_reply_costs_nothing_until_its_bytes_come(self):
        with HostileServer("unframed-string-of-200m") as server:
            connection = pyodbc.connect(connection_string(server, LIMITS + ";AUTHMECH=NONE"))
            self.assertFailsWith("HYT01", 2 + SLACK_S, lambda: connection.cursor().execute("SELECT id FROM t"))
            self.assertDead(connection)
            self.assertMemoryBounded()

    def test_a_connection_lost_under_the_block_asked_for_ahead_is_dead(self):
        self.assertQueryKillsTheConnection("hang-up-at-second-fetch", "08S01", SLACK_S)

    def test_the_block_asked_for_ahead_comes_in_while_the_application_waits(self):
        # The second block is larger than the socket buffers hold: its server
        # can only finish sending it if the driver reads it meanwhile.
        with HostileServer("large-second-fetch") as server:
            connection = pyodbc.connect(connection_string(server))
            cursor = connection.cursor()
            self.assertEqual(cursor.execute("SELECT id FROM t").fetchone()[0], 1)
            self.assertTrue(server.answered.wait(10), "the server still waits to send the second block")
            self.assertEqual([row[0] for row in cursor.fetchmany(4)], [2, 3, 1, 1])
            connection.close()

    def test_cancel_while_the_block_asked_for_ahead_stalls_drops_the_connection(self):
        # The connection timeout is far away: only the cancel of the fetch that waits for the
        # second block ends the wait (a cancel between fetches has no effect).
        with HostileServer("silent-second-fetch") as server:
            connection = pyodbc.connect(connection_string(server, "LOGINTIMEOUT=2;CONNECTIONTIMEOUT=60"))
            cursor = connection.cursor()
            self.assertEqual(cursor.execute("SELECT id FROM t").fetchone()[0], 1)
            self.assertCancelEnds(cursor, cursor.fetchall, 0.5)
            # The next request finds the read ended and the transport dropped, at once.
            started = time.monotonic()
            with self.assertRaises(pyodbc.Error) as raised:
                connection.cursor().execute("SELECT 1")
            self.assertLess(time.monotonic() - started, AT_ONCE_S)
            self.assertIn(sqlstate(raised.exception), ("HY008", "08S01"), raised.exception)
            self.assertDead(connection)

    def test_cancel_of_a_poll_that_never_returns_drops_the_connection(self):
        # The connection timeout is far away: only the cancel can end this poll.
        with HostileServer("silent-poll") as server:
            connection = pyodbc.connect(connection_string(server, "LOGINTIMEOUT=2;CONNECTIONTIMEOUT=60"))
            cursor = connection.cursor()
            self.assertCancelEnds(cursor, lambda: cursor.execute("SELECT id FROM t"), 0.5)
            self.assertDead(connection)

    def test_unknown_operation_state_is_an_error_not_a_wait(self):
        with HostileServer("unknown-operation-state") as server:
            connection = pyodbc.connect(connection_string(server))
            error = self.assertFailsWith("04000", SLACK_S,
                                         lambda: connection.cursor().execute("SELECT id FROM t"))
            self.assertIn("unknown operation state 99", str(error))
            # The reply itself was sound: the connection goes on.
            rows = connection.cursor().execute("SELECT id FROM t").fetchall()
            self.assertEqual(len(rows), 3)

    def test_a_cancel_the_server_never_answers_drops_the_connection_in_time(self):
        with HostileServer("silent-cancel") as server:
            self.cancel_drops_the_connection(server)


if __name__ == "__main__":
    unittest.main()
