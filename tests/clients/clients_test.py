"""Real ODBC clients (isql, iusql, pyodbc) run queries through unixODBC and the
built driver against vendrel-testserver.

The Driver Manager reads a private configuration (odbc_sandbox), made before
pyodbc is imported.
"""
import datetime
import decimal
import unittest

from odbc_sandbox import OdbcSandbox, data_source, driver_string, run_client

SANDBOX = OdbcSandbox("plexor-clients-")

import pyodbc  # noqa: E402  (after the configuration above)
from testserver import TestServer  # noqa: E402

server = None


def setUpModule():
    global server
    server = TestServer()
    SANDBOX.write_data_sources(data_source("plexor_test", server, SSL=0))


def tearDownModule():
    server.stop()
    SANDBOX.remove()


class IsqlTest(unittest.TestCase):
    def check_rows(self, args):
        code, out, err = run_client(args, "select order_id, customer, paid from orders order by order_id\n")
        self.assertEqual(code, 0, out + err)
        lines = [line for line in out.splitlines() if line and not line.startswith("SQLRowCount")]
        self.assertEqual(lines, ["1001,Ada Lovelace,1", "1002,Alan Turing,0", "1003,Grace Hopper,1"], out + err)

    def test_isql_prepares_and_prints_rows(self):
        self.check_rows(["isql", "-k", driver_string(server), "-b", "-d,"])

    def test_isql_executes_directly(self):
        self.check_rows(["isql", "-k", driver_string(server), "-b", "-d,", "-e"])

    def test_iusql_prints_rows(self):
        self.check_rows(["iusql", "plexor_test", "tester", "secret", "-b", "-d,"])

    def test_isql_table_view_prints_numbers_whole(self):
        # isql sizes its table columns by the display sizes the driver describes.
        code, out, err = run_client(["isql", "-k", driver_string(server), "-b"],
                                     "select c_int, c_bigint, c_double from all_types where id < 3 order by id\n")
        self.assertEqual(code, 0, out + err)
        for whole in ("2147483647", "-2147483648", "9223372036854775807", "-9223372036854775808",
                      "3.141592653589793"):
            self.assertIn(whole, out)

    def test_isql_reports_a_failing_query(self):
        code, out, err = run_client(["isql", "-k", driver_string(server), "-b", "-v"],
                                     "select * from no_such_table\n")
        self.assertIn("no_such_table", out + err)


ALL_KINDS = ("select id, c_boolean, c_tinyint, c_smallint, c_int, c_bigint, c_float, c_double, c_decimal, "
             "c_string, c_varchar, c_char, c_date, c_timestamp, c_binary from all_types order by id")


class PyodbcTest(unittest.TestCase):
    def setUp(self):
        self.cnxn = pyodbc.connect(driver_string(server))
        self.cursor = self.cnxn.cursor()

    def tearDown(self):
        self.cnxn.close()

    def test_every_column_kind_has_its_python_value(self):
        rows = self.cursor.execute(ALL_KINDS).fetchall()
        self.assertEqual(tuple(rows[0]), (
            1, 1, 127, 32767, 2147483647, 9223372036854775807, 1.5, 3.141592653589793,
            decimal.Decimal("12345678.91"), "plain text", "varchar text", "abc", datetime.date(2024, 2, 29),
            datetime.datetime(2024, 2, 29, 13, 45, 59, 123456), b"\x00\xff\x7f\x80"))
        self.assertEqual(tuple(rows[1])[6:10], (-0.25, -1e-300, decimal.Decimal("-0.01"),
                                                "Grüße, 東京 ✓ 😀"))
        # BOOLEAN is SQL_BIT: Python's True and False, not 1 and 0.
        self.assertEqual([type(row.c_boolean) for row in rows], [bool, bool, type(None), bool])
        self.assertEqual(rows[1].c_varchar, "ñandú")
        self.assertEqual(rows[1].c_binary, b"")
        self.assertEqual(tuple(rows[2])[1:], (None,) * 14)
        self.assertEqual((rows[3].c_string, rows[3].c_varchar, rows[3].c_char), ("", "", ""))
        self.assertEqual(rows[3].c_timestamp, datetime.datetime(9999, 12, 31, 23, 59, 59, 999999))

    def test_description_names_and_types(self):
        self.cursor.execute(ALL_KINDS)
        names = [d[0] for d in self.cursor.description]
        types = [d[1] for d in self.cursor.description]
        self.assertEqual(names[:3], ["id", "c_boolean", "c_tinyint"])
        self.assertEqual(types, [int, bool, int, int, int, int, float, float, decimal.Decimal, str, str, str,
                                 datetime.date, datetime.datetime, bytearray])

    def test_a_column_name_is_cut_to_what_pyodbc_can_take(self):
        # pyodbc sizes its buffer as the length plus one in an SQLSMALLINT: a name of
        # 32767 characters or more made it raise a MemoryError with no text.
        for length in (32766, 32767, 100000):
            described = self.cursor.execute('select 1 as "%s"' % ("n" * length)).description
            self.assertEqual(described[0][0], "n" * 32766)

    def test_long_and_non_ascii_strings_arrive_whole(self):
        row = self.cursor.execute(
            "select hex(zeroblob(50000)), replace(hex(zeroblob(20000)), '0', 'é😀中')").fetchone()
        self.assertEqual(row[0], "0" * 100000)
        self.assertEqual(row[1], "é😀中" * 40000)

    def test_fetchone_fetchmany_fetchall_and_skip(self):
        self.cursor.execute("select * from plexor_synthetic(2500)")
        self.assertEqual(self.cursor.fetchone().c_int, 0)
        self.cursor.skip(1)
        self.assertEqual([r.c_int for r in self.cursor.fetchmany(3)], [2, 3, 4])
        rest = self.cursor.fetchall()
        self.assertEqual(len(rest), 2495)
        self.assertEqual(rest[-1].c_varchar, None)  # every tenth row holds NULL
        self.assertEqual(rest[-2].c_varchar, "row 2498")
        self.assertIsNone(self.cursor.fetchone())
        self.assertFalse(self.cursor.nextset())

    def test_statements_without_rows_and_commit(self):
        with pyodbc.connect(driver_string(server)) as cnxn:
            cursor = cnxn.cursor()
            cursor.execute("create table if not exists py_scratch (x int)")
            self.assertIsNotNone(cursor.rowcount)
            cnxn.commit()

    def test_rowcount_of_an_update_and_a_query(self):
        self.cursor.execute("drop table if exists py_counted")
        self.cursor.execute("create table py_counted (x int)")
        self.cursor.execute("insert into py_counted values (1), (2), (3)")
        self.assertEqual(self.cursor.rowcount, 3)
        self.cursor.execute("update py_counted set x = x + 1")
        self.assertEqual(self.cursor.rowcount, 3)
        self.cursor.execute("select * from py_counted")
        self.assertEqual(self.cursor.rowcount, -1)

    def test_complex_interval_and_void_columns_read_as_text(self):
        self.cursor.execute("drop table if exists py_other")
        self.cursor.execute('create table py_other (a "ARRAY<INT>", m "MAP<STRING,INT>", '
                            's "STRUCT<a:INT>", i "INTERVAL_DAY_TIME", v VOID)')
        self.cursor.execute("insert into py_other values ('[1,2]', '{\"k\":1}', '{\"a\":1}', "
                            "'3 04:05:06.000000000', null)")
        row = self.cursor.execute("select a, m, s, i, v from py_other").fetchone()
        self.assertEqual(list(row), ["[1,2]", '{"k":1}', '{"a":1}', "3 04:05:06.000000000", None])

    def test_closing_with_autocommit_off_is_quiet(self):
        script = ("import pyodbc\n"
                  "for _ in range(3):\n"
                  "    cnxn = pyodbc.connect(%r, autocommit=False)\n"
                  "    cnxn.cursor().execute('select 1').fetchall()\n"
                  "    cnxn.rollback()\n"
                  "    cnxn.close()\n" % driver_string(server))
        code, out, err = run_client(["/usr/bin/python3", "-c", script], "")
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")

    def test_server_errors_raise(self):
        with self.assertRaises(pyodbc.Error) as raised:
            self.cursor.execute("select * from no_such_table")
        self.assertIn("no_such_table", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
