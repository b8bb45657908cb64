"""Real clients send parameters through unixODBC and the built driver to
vendrel-testserver: pyodbc's execute with every Python type and executemany
with fast_executemany on and off.
"""
import datetime
import decimal
import unittest

from odbc_sandbox import OdbcSandbox, driver_string

SANDBOX = OdbcSandbox("plexor-params-")

import pyodbc  # noqa: E402  (after the configuration above)

server = None


def setUpModule():
    global server
    server = SANDBOX.serve(record=True)


class PyodbcParametersTest(unittest.TestCase):
    def setUp(self):
        self.cnxn = pyodbc.connect(driver_string(server))
        self.cursor = self.cnxn.cursor()

    def tearDown(self):
        self.cnxn.close()

    def test_select_with_every_python_type(self):
        values = (5, -2.5, decimal.Decimal("-12345.678"), "it's \\ \"quoted\" ? -- é中😀", b"\x00'\xff",
                  datetime.date(2024, 2, 29), datetime.datetime(2024, 2, 29, 13, 45, 59, 123456), True, None)
        row = self.cursor.execute("select ?, ?, ?, ?, hex(?), ?, ?, ?, ? -- a comment's ?", *values).fetchone()
        self.assertEqual(row[0], 5)
        self.assertEqual(row[1], -2.5)
        self.assertEqual(decimal.Decimal(str(row[2])), decimal.Decimal("-12345.678"))
        self.assertEqual(row[3], "it's \\ \"quoted\" ? -- é中😀")
        self.assertEqual(row[4], "0027FF")
        self.assertEqual(str(row[5]), "2024-02-29")
        # pyodbc cuts the fraction to the timestamp precision SQLGetTypeInfo gives (29: nanoseconds).
        self.assertEqual(str(row[6]), "2024-02-29 13:45:59.123456")
        self.assertEqual(row[7], 1)
        self.assertIsNone(row[8])

    def test_where_clause_selects_by_value(self):
        rows = self.cursor.execute("select order_id, customer from orders where order_id = ?", 1002).fetchall()
        self.assertEqual([tuple(r) for r in rows], [(1002, "Alan Turing")])
        rows = self.cursor.execute("select order_id from orders where customer = ?", "x' or '1'='1").fetchall()
        self.assertEqual(rows, [])

    def test_insert_and_executemany_of_ten_thousand_rows(self):
        for fast in (False, True):
            with self.subTest(fast_executemany=fast):
                table = "py_many_%d" % fast
                self.cursor.execute("drop table if exists %s" % table)
                self.cursor.execute("create table %s (id BIGINT, name STRING, price DOUBLE)" % table)
                self.cursor.execute("insert into %s values (?, ?, ?)" % table, -1, "single", 0.5)
                rows = [(i, "name %d's" % i, i / 4) for i in range(10000)]
                self.cursor.fast_executemany = fast
                self.cursor.executemany("insert into %s (id, name, price) values (?, ?, ?)" % table, rows)
                self.cursor.fast_executemany = False
                count, total, last = self.cursor.execute(
                    "select count(*), sum(id), max(name) from %s where id >= 0" % table).fetchone()
                self.assertEqual((count, total), (10000, sum(range(10000))))
                self.assertEqual(last, "name 9999's")
                row = self.cursor.execute("select name, price from %s where id = ?" % table, 1234).fetchone()
                self.assertEqual(tuple(row), ("name 1234's", 308.5))


if __name__ == "__main__":
    unittest.main()
