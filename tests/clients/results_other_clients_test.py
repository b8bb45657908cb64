"""Results through PHP's PDO_ODBC with its default options, Perl's DBD::ODBC
(selectall_arrayref of every column kind) and Node's odbc package (connect,
query and close, again and again), through unixODBC and the built driver.
Each client prints what it read as JSON, one value a line.
"""
import unittest

from odbc_sandbox import OdbcSandbox, PHP_COMMAND, PERL_COMMAND, run_json_client

SANDBOX = OdbcSandbox("plexor-result-clients-")
server = None

COLUMNS = ("id, c_boolean, c_tinyint, c_smallint, c_int, c_bigint, c_float, c_double, c_decimal, c_string, "
           "c_varchar, c_char, c_date, c_timestamp, c_array, c_map, c_struct")
FIRST_ROW = ["1", "1", "127", "32767", "2147483647", "9223372036854775807", "1.5", "3.141592653589793",
             "12345678.91", "plain text", "varchar text", "abc", "2024-02-29", "2024-02-29 13:45:59.123456789",
             "[1,2,3]", "{\"k\":1}", "{\"a\":1,\"b\":\"x\"}"]

# PDO_ODBC's defaults: unixODBC's cursor library "if needed", which unixODBC
# loads for a driver whose static cursor cannot scroll to an absolute row.
PHP_PDO = r'''
$pdo = new PDO("odbc:" . getenv("PLEXOR_DSN"));
$pdo->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
foreach ($pdo->query("select COLUMNS from all_types order by id", PDO::FETCH_NUM) as $row)
    echo json_encode(array_map(function ($v) { return $v === null ? null : strval($v); }, $row)), "\n";
'''.replace("COLUMNS", COLUMNS)

# A scrollable cursor: SQLFetchScroll with LAST, FIRST, NEXT, PRIOR, ABSOLUTE
# and RELATIVE (past the end: false).
PHP_PDO_SCROLL = r'''
$pdo = new PDO("odbc:" . getenv("PLEXOR_DSN"));
$pdo->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
$statement = $pdo->prepare("select id, c_string from all_types order by id",
                           [PDO::ATTR_CURSOR => PDO::CURSOR_SCROLL]);
$statement->execute();
foreach ([[PDO::FETCH_ORI_LAST, 0], [PDO::FETCH_ORI_FIRST, 0], [PDO::FETCH_ORI_NEXT, 0],
          [PDO::FETCH_ORI_PRIOR, 0], [PDO::FETCH_ORI_ABS, 3], [PDO::FETCH_ORI_REL, 2]] as [$where, $offset]) {
    $row = $statement->fetch(PDO::FETCH_NUM, $where, $offset);
    echo json_encode($row === false ? false : array_map(function ($v) { return $v === null ? null : strval($v); }, $row)), "\n";
}
'''

PERL = r'''
use strict; use warnings; use DBI; use JSON::PP;
my $dbh = DBI->connect("dbi:ODBC:" . $ENV{PLEXOR_DSN}, "", "", {RaiseError => 1, PrintError => 0});
my $rows = $dbh->selectall_arrayref("select COLUMNS from all_types order by id");
print JSON::PP->new->canonical->encode([map { [map { defined $_ ? "$_" : undef } @$_] } @$rows]), "\n";
'''.replace("COLUMNS", COLUMNS)

# odbc_async_exec: DBD::ODBC sets SQL_ATTR_ASYNC_ENABLE on its statements
# (SQL_ASYNC_MODE says statement). A query the server has run by the first
# poll ends in the first SQLExecute. DBD::ODBC takes a SQL_STILL_EXECUTING
# without a diagnostic record for an error (unixODBC passes none on with it)
# and never calls SQLFetch again on one, so a slower query, or a fetch whose
# block is still being read ahead, fails there: the rows are not read here.
PERL_ASYNC = r'''
use strict; use warnings; use DBI; use JSON::PP;
my $dbh = DBI->connect("dbi:ODBC:" . $ENV{PLEXOR_DSN}, "", "", {RaiseError => 1, PrintError => 0});
$dbh->{odbc_async_exec} = 1;
my $sth = $dbh->prepare("select id, c_string from all_types order by id");
$sth->execute;
print JSON::PP->new->encode([$dbh->{odbc_async_exec} ? 1 : 0, $sth->{NAME}]), "\n";
$sth->finish;
'''

NODE = r'''
const odbc = require(process.env.PLEXOR_NODE_MODULES + "/odbc");
async function main() {
  const answers = [];
  for (let i = 0; i < 20; ++i) {
    const connection = await odbc.connect(process.env.PLEXOR_DSN);
    const rows = await connection.query("select " + i + " as n, c_string from all_types where id = 1");
    answers.push([Number(rows[0].n), rows[0].c_string]);
    await connection.close();
  }
  console.log(JSON.stringify(answers));
}
main().catch((error) => { console.error(error); process.exit(1); });
'''


def setUpModule():
    global server
    server = SANDBOX.serve(record=True)


def run(args, script):
    return run_json_client(server, args, script)


class PdoTest(unittest.TestCase):
    def query(self):
        code, lines, err = run(PHP_COMMAND, PHP_PDO)
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")
        self.assertEqual(len(lines), 4, err)
        return lines

    def test_a_query_with_the_default_options_runs(self):
        lines = self.query()
        # The columns PDO binds (those before the first long one).
        self.assertEqual(lines[0][:9], FIRST_ROW[:9])
        self.assertEqual(lines[2][1:9], [None] * 8)

    # unixODBC's cursor library, which PDO asks for where needed, answered
    # PDO's SQLGetData of the long columns (STRING and every column after it)
    # with NULL; a driver whose static cursor scrolls does not need it.
    def test_a_query_with_the_default_options_reads_every_column(self):
        lines = self.query()
        self.assertEqual(lines[0], FIRST_ROW)
        self.assertEqual(lines[2][1:], [None] * (len(FIRST_ROW) - 1))

    def test_a_scrollable_cursor_fetches_in_every_direction(self):
        code, lines, err = run(PHP_COMMAND, PHP_PDO_SCROLL)
        self.assertEqual(code, 0, err)
        second = ["2", "Gr\u00fc\u00dfe, \u6771\u4eac \u2713 \U0001F600"]
        self.assertEqual(lines, [["4", ""], ["1", "plain text"], second, ["1", "plain text"], ["3", None],
                                 False], err)


class PerlTest(unittest.TestCase):
    def test_selectall_arrayref_of_every_column_kind(self):
        code, lines, err = run(PERL_COMMAND, PERL)
        self.assertEqual(code, 0, err)
        rows = lines[0]
        self.assertEqual(rows[0], FIRST_ROW, err)
        self.assertEqual(len(rows), 4, err)
        self.assertEqual(rows[2][1:], [None] * (len(FIRST_ROW) - 1), err)
        self.assertEqual(err, "")

    def test_odbc_async_exec_runs_a_query(self):
        code, lines, err = run(PERL_COMMAND, PERL_ASYNC)
        self.assertEqual(code, 0, err)
        self.assertEqual(lines[0], [1, ["id", "c_string"]], err)


class NodeTest(unittest.TestCase):
    def test_connects_queries_and_closes_twenty_times(self):
        closed = len(server.requests("CloseSession"))
        code, lines, err = run(["node", "-"], NODE)
        self.assertEqual(code, 0, err)
        self.assertEqual(lines, [[[i, "plain text"] for i in range(20)]], err)
        self.assertEqual(len(server.requests("CloseSession")), closed + 20, err)


if __name__ == "__main__":
    unittest.main()
