"""Real clients read the catalog of a plain HiveServer2 (the test server's
--dialect hiveserver2: no listing commands) through the metadata calls:
pyodbc's tables(), columns(), getTypeInfo() and primaryKeys(), DBD::ODBC's
table_info right after a CREATE TABLE. CATALOGSOURCE=auto finds the metadata
calls there and the listing commands against the data server's own dialect.
In both dialects a table or view created while the server runs is listed and
described at once.
"""
import unittest

from odbc_sandbox import OdbcSandbox, PERL_COMMAND, driver_string, run_json_client

SANDBOX = OdbcSandbox("plexor-plain-hs2-")

import pyodbc  # noqa: E402  (after the environment above)
from testserver import TestServer  # noqa: E402

PERL_TABLE_INFO = r'''
use strict; use warnings; use DBI; use JSON::PP;
my $dbh = DBI->connect("dbi:ODBC:" . $ENV{PLEXOR_DSN}, "", "", {RaiseError => 1, PrintError => 0});
$dbh->do("CREATE TABLE $ENV{PLEXOR_TABLE} (id INT, label STRING)");
my $tables = $dbh->table_info(undef, undef, $ENV{PLEXOR_TABLE}, undef)->fetchall_arrayref;
print JSON::PP->new->encode([map { [@$_[0 .. 3]] } @$tables]), "\n";
my $all = $dbh->table_info(undef, undef, undef, undef)->fetchall_arrayref;
print JSON::PP->new->encode([map { $_->[2] } @$all]), "\n";
'''


def tearDownModule():
    SANDBOX.remove()


def statements(server):
    return [entry["statement"].split("\n", 1)[-1] for entry in server.requests("ExecuteStatement")]


class PlainHiveServer2(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = TestServer(record=True, extra_args=["--dialect", "hiveserver2"])

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def connect(self, **settings):
        return pyodbc.connect(driver_string(self.server, **settings), autocommit=True)

    def test_pyodbc_reads_the_catalog_through_the_metadata_calls(self):
        for source in ("auto", "metadata"):
            with self.subTest(source=source), self.connect(CATALOGSOURCE=source) as connection:
                cursor = connection.cursor()
                tables = [tuple(row) for row in cursor.tables(table="orders")]
                self.assertEqual(tables, [(None, "default", "orders", "TABLE", None)])
                names = {row.table_name for row in cursor.tables()}
                self.assertTrue({"orders", "all_types"} <= names, names)
                columns = [(row.column_name, row.data_type, row.type_name, row.column_size, row.decimal_digits,
                            row.ordinal_position) for row in cursor.columns(table="orders")]
                self.assertEqual(columns[:3], [("order_id", pyodbc.SQL_BIGINT, "BIGINT", 19, 0, 1),
                                               ("customer", pyodbc.SQL_VARCHAR, "STRING", 4096, None, 2),
                                               ("amount", pyodbc.SQL_DECIMAL, "DECIMAL", 10, 2, 3)])
                amount = list(cursor.columns(table="orders", column="amo%"))
                self.assertEqual([(row.column_name, row.ordinal_position) for row in amount], [("amount", 3)])
                self.assertTrue(any(row.type_name.lower() == "bigint" for row in cursor.getTypeInfo()))

    def test_auto_tries_the_listing_commands_once_per_connection(self):
        before = len(statements(self.server))
        with self.connect() as connection:
            cursor = connection.cursor()
            cursor.tables().fetchall()
            cursor.columns(table="orders").fetchall()
        sent = statements(self.server)[before:]
        self.assertEqual(sent, ["show datasources"])
        calls = [entry["op"] for entry in self.server.requests()]
        self.assertIn("GetTables", calls)
        self.assertIn("GetColumns", calls)

    def test_listing_source_fails_with_the_servers_refusal(self):
        with self.connect(CATALOGSOURCE="listing") as connection:
            with self.assertRaises(pyodbc.Error) as refused:
                connection.cursor().columns(table="orders").fetchall()
            self.assertIn("syntax error", str(refused.exception))

    def test_primary_and_foreign_keys(self):
        with self.connect(CATALOGSOURCE="metadata") as connection:
            cursor = connection.cursor()
            cursor.execute("CREATE TABLE parent_k (id INT PRIMARY KEY, code STRING)")
            cursor.execute("CREATE TABLE child_k (n INT, parent_id INT REFERENCES parent_k(id))")
            keys = [(row.table_name, row.column_name, row.key_seq) for row in cursor.primaryKeys("parent_k")]
            self.assertEqual(keys, [("parent_k", "id", 1)])
            foreign = [(row.pktable_name, row.pkcolumn_name, row.fktable_name, row.fkcolumn_name)
                       for row in cursor.foreignKeys(table="parent_k")]
            self.assertEqual(foreign, [("parent_k", "id", "child_k", "parent_id")])
            self.assertEqual(list(cursor.primaryKeys("child_k")), [])


class DataServerDialect(unittest.TestCase):
    def test_auto_keeps_the_listing_commands(self):
        with TestServer(record=True) as server:
            with pyodbc.connect(driver_string(server), autocommit=True) as connection:
                cursor = connection.cursor()
                rows = cursor.tables(schema="crm", table="contacts").fetchall()
                self.assertEqual([row.table_name for row in rows], ["contacts"])
                cursor.tables(schema="crm").fetchall()
            self.assertNotIn("GetTables", [entry["op"] for entry in server.requests()])
            self.assertIn("show datasource tables crm", statements(server))


class TablesCreatedWhileTheServerRuns(unittest.TestCase):
    """In either dialect, what CREATE TABLE and CREATE VIEW made is listed and
    described at once: TABLE_CAT is the data server's warehouse and NULL from
    a plain HiveServer2, TABLE_SCHEM the database."""
    DIALECTS = (("vendrel", [], "default"), ("hiveserver2", ["--dialect", "hiveserver2"], None))

    def test_pyodbc_lists_and_describes_new_tables_and_views(self):
        for dialect, args, catalog in self.DIALECTS:
            with self.subTest(dialect=dialect), TestServer(extra_args=args) as server, \
                    pyodbc.connect(driver_string(server), autocommit=True) as connection:
                cursor = connection.cursor()
                cursor.execute("CREATE TABLE made_now (id INT, label STRING)")
                cursor.execute("CREATE VIEW made_view AS SELECT label FROM made_now")
                listed = [tuple(row) for row in cursor.tables(table="made%")]
                self.assertEqual(listed, [(catalog, "default", "made_now", "TABLE", None),
                                          (catalog, "default", "made_view", "VIEW", None)])
                in_schema = {row.table_name for row in cursor.tables(schema="default")}
                self.assertTrue({"made_now", "made_view", "orders"} <= in_schema, in_schema)
                for table, columns in (("made_now", [("id", "INT", 1), ("label", "STRING", 2)]),
                                       ("made_view", [("label", "STRING", 1)])):
                    described = [(row.column_name, row.type_name, row.ordinal_position)
                                 for row in cursor.columns(schema="default", table=table)]
                    self.assertEqual(described, columns)

    def test_perl_lists_a_table_created_on_the_same_connection(self):
        for dialect, args, catalog in self.DIALECTS:
            with self.subTest(dialect=dialect), TestServer(extra_args=args) as server:
                code, values, err = run_json_client(server, PERL_COMMAND, PERL_TABLE_INFO, TABLE="made_by_perl")
                self.assertEqual(code, 0, err)
                self.assertEqual(values[0], [[catalog, "default", "made_by_perl", "TABLE"]])
                self.assertIn("made_by_perl", values[1])


if __name__ == "__main__":
    unittest.main()
