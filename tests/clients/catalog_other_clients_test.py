"""The catalog from PHP's odbc extension (odbc_tables, odbc_columns), Perl's
DBI (table_info, column_info), Node's odbc package (tables, columns) and R's
RODBC (sqlTables, sqlColumns) through unixODBC and the built driver, against the sample catalog. Each
client prints two JSON lines: the tables of schema crm as (TABLE_CAT,
TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS), and the columns of
crm.contacts as (COLUMN_NAME, DATA_TYPE, TYPE_NAME, ORDINAL_POSITION).
"""
import os
import unittest

from odbc_sandbox import OdbcSandbox, PHP_COMMAND, PERL_COMMAND, R_COMMAND, run_json_client

SANDBOX = OdbcSandbox("plexor-catalog-clients-")
server = None

CRM_TABLES = [["default", "crm", "contacts", "TABLE", "type text in lower case"],
              ["default", "crm", "leads", "VIEW", None]]
CONTACTS_COLUMNS = [["id", 4, "INT", 1], ["name", 12, "STRING", 2], ["born", 91, "DATE", 3],
                    ["score", 8, "DOUBLE", 4]]

PHP = r'''
$c = odbc_connect(getenv("PLEXOR_DSN"), "", "");
if (!$c) { fwrite(STDERR, odbc_errormsg()); exit(1); }
$rows = [];
$r = odbc_tables($c, null, "crm", "%", null);
while ($t = odbc_fetch_array($r))
    $rows[] = [$t["TABLE_CAT"], $t["TABLE_SCHEM"], $t["TABLE_NAME"], $t["TABLE_TYPE"], $t["REMARKS"]];
echo json_encode($rows), "\n";
$rows = [];
$r = odbc_columns($c, null, "crm", "contacts", "%");
while ($col = odbc_fetch_array($r))
    $rows[] = [$col["COLUMN_NAME"], intval($col["DATA_TYPE"]), $col["TYPE_NAME"], intval($col["ORDINAL_POSITION"])];
echo json_encode($rows), "\n";
'''

PERL = r'''
use strict; use warnings; use DBI; use JSON::PP;
my $dbh = DBI->connect("dbi:ODBC:" . $ENV{PLEXOR_DSN}, "", "", {RaiseError => 1, PrintError => 0});
my $tables = $dbh->table_info(undef, "crm", "%", undef)->fetchall_arrayref;
print JSON::PP->new->encode([map { [@$_[0 .. 4]] } @$tables]), "\n";
my $columns = $dbh->column_info(undef, "crm", "contacts", undef)->fetchall_arrayref({});
print JSON::PP->new->encode([map { [$_->{COLUMN_NAME}, $_->{DATA_TYPE} + 0, $_->{TYPE_NAME},
                                    $_->{ORDINAL_POSITION} + 0] } @$columns]), "\n";
'''

R = r'''
library(RODBC)
ch <- odbcDriverConnect(Sys.getenv("PLEXOR_DSN"))
json <- function(value) {
  if (is.na(value)) "null" else if (is.numeric(value)) format(value) else paste0('"', value, '"')
}
rows <- function(frame, names) {
  cells <- apply(frame[, names], 1, function(row) paste0("[", paste(sapply(row, json), collapse = ","), "]"))
  cat("[", paste(cells, collapse = ","), "]\n", sep = "")
}
tables <- sqlTables(ch, schema = "crm")
tables[] <- lapply(tables, as.character)
rows(tables, c("TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"))
columns <- sqlColumns(ch, "contacts", schema = "crm")
columns$COLUMN_NAME <- as.character(columns$COLUMN_NAME)
columns$TYPE_NAME <- as.character(columns$TYPE_NAME)
cat("[", paste(sprintf('["%s",%d,"%s",%d]', columns$COLUMN_NAME, columns$DATA_TYPE, columns$TYPE_NAME,
                       columns$ORDINAL_POSITION), collapse = ","), "]\n", sep = "")
odbcClose(ch)
'''


def setUpModule():
    global server
    server = SANDBOX.serve()


def run(args, script):
    return run_json_client(server, args, script)


class CatalogFromOtherClients(unittest.TestCase):
    def check(self, args, script):
        code, lines, err = run(args, script)
        self.assertEqual(code, 0, err)
        self.assertEqual(lines, [CRM_TABLES, CONTACTS_COLUMNS], err)

    def test_php_odbc_tables_and_columns(self):
        self.check(PHP_COMMAND, PHP)

    def test_perl_table_info_and_column_info(self):
        self.check(PERL_COMMAND, PERL)

    def test_r_sqltables_and_sqlcolumns(self):
        self.check(R_COMMAND, R)

    def test_node_tables_and_columns(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "catalog_node.js")
        self.check(["node", script], "")


if __name__ == "__main__":
    unittest.main()
