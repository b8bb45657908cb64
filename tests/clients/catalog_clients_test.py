"""Real clients browse the test server's catalog through the Driver Manager:
pyodbc's cursor.tables(), cursor.columns() and cursor.getTypeInfo(), and
the "help" and "help TABLE" of isql and iusql.

The build's odbcinst.ini (PLEXOR_ODBCINST) registers the driver; the server
and the sample catalog come from the environment testserver.py reads.
"""
import unittest

from odbc_sandbox import OdbcSandbox, data_source, driver_string, run_client

# The Driver Manager reads its configuration when it connects; it must find
# ours, and the driver must write its log into a private home.
SANDBOX = OdbcSandbox("plexor-clients-")

import pyodbc  # noqa: E402  (after the environment above)
from testserver import TestServer  # noqa: E402


class CatalogClients(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = TestServer(record=True)
        SANDBOX.write_data_sources(data_source("plexor_catalog", cls.server, SSL=0))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        SANDBOX.remove()

    def commands(self):
        prefix = "--OSTREL ODBC DRIVER\n"
        statements = [entry["statement"] for entry in self.server.requests("ExecuteStatement")]
        for statement in statements:
            self.assertTrue(statement.startswith(prefix), statement)
        return [statement[len(prefix):] for statement in statements]

    def test_pyodbc_browses_tables_columns_and_types(self):
        with pyodbc.connect(driver_string(self.server), autocommit=True) as connection:
            cursor = connection.cursor()
            tables = [tuple(row) for row in cursor.tables()]
            self.assertIn(("default", "sales", "orders", "TABLE", "orders from the web shop"), tables)
            self.assertIn(("default", "crm", "contacts", "TABLE", "type text in lower case"), tables)
            self.assertIn(("hms_east", "db1", "t", "TABLE", "t"), tables)
            self.assertNotIn(("hms_west", "db1", "t", "TABLE", "t"), tables)
            self.assertIn(("default", "lake.raw", "events", "TABLE", "events"), tables)
            self.assertIn(("default", "lake.curated", "sessions", "TABLE", "sessions"), tables)
            self.assertEqual([d[0] for d in cursor.description],
                             ["table_cat", "table_schem", "table_name", "table_type", "remarks"])

            # Each argument chooses rows; pyodbc passes no catalog.
            only = [tuple(row) for row in cursor.tables(table="orders")]
            self.assertEqual(only, [("default", "default", "orders", "TABLE", None),
                                    ("default", "main.sales", "orders", "TABLE", "main.sales.orders"),
                                    ("default", "sales", "orders", "TABLE", "orders from the web shop")])
            self.assertEqual(cursor.tables(table="no_such_table").fetchall(), [])
            views = [tuple(row) for row in cursor.tables(tableType="VIEW")]
            self.assertTrue(views)
            self.assertTrue(all(row[3] == "VIEW" for row in views), views)
            crm = [tuple(row) for row in cursor.tables(schema="crm")]
            self.assertTrue(crm)
            self.assertTrue(all(row[1] == "crm" for row in crm), crm)

            columns = cursor.columns(table="orders").fetchall()
            self.assertEqual([c.column_name for c in columns],
                             ["order_id", "customer", "amount", "ordered_on", "shipped_at", "paid", "tags"])
            self.assertEqual([c.data_type for c in columns], [-5, 12, 3, 91, 93, -7, 12])
            self.assertEqual([c.ordinal_position for c in columns], [1, 2, 3, 4, 5, 6, 7])
            # TYPE_NAME as HiveServer2 answers it: upper case, sizes only in COLUMN_SIZE and DECIMAL_DIGITS.
            self.assertEqual([c.type_name for c in columns],
                             ["BIGINT", "STRING", "DECIMAL", "DATE", "TIMESTAMP", "BOOLEAN", "ARRAY"])
            self.assertEqual(self.commands()[-1], "desc orders")
            amount = cursor.columns(table="orders", column="amount").fetchall()
            self.assertEqual([(c.column_name, c.ordinal_position) for c in amount], [("amount", 3)])

            types = cursor.getTypeInfo().fetchall()
            self.assertEqual([t.type_name for t in types],
                             ["BOOLEAN", "TINYINT", "BIGINT", "BINARY", "CHAR", "DECIMAL", "INT", "SMALLINT",
                              "FLOAT", "DOUBLE", "STRING", "VARCHAR", "DATE", "TIMESTAMP"])
            self.assertEqual(cursor.getTypeInfo(pyodbc.SQL_VARCHAR).fetchone().column_size, 4096)

    def check_help(self, args):
        code, out, err = run_client(args, "help\nhelp orders\n", timeout=120)
        self.assertEqual(code, 0, out + err)
        self.assertNotIn("ERROR", out + err)
        for expected in ("orders from the web shop", "hms_east", "lake.raw", "order_id", "DECIMAL", "YES"):
            self.assertIn(expected, out)
        self.assertEqual(self.commands()[-1], "desc orders")

    def test_isql_help_lists_tables_and_columns(self):
        self.check_help(["isql", "-b", "-k", driver_string(self.server)])

    def test_iusql_help_lists_tables_and_columns(self):
        self.check_help(["iusql", "plexor_catalog", "tester", "secret", "-b"])


if __name__ == "__main__":
    unittest.main()
