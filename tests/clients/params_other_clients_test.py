"""Parameters from PHP's odbc extension (odbc_prepare / odbc_execute), Perl's
DBD::ODBC (execute and execute_array) and Node's odbc package (query with
values, a prepared statement bound twice) through unixODBC and the built
driver. Each client prints what it read as JSON, one value a line.
"""
import os
import unittest

from odbc_sandbox import OdbcSandbox, PHP_COMMAND, PERL_COMMAND, run_json_client

SANDBOX = OdbcSandbox("plexor-other-clients-")
server = None

TRICKY = "it's a \\ \"test\" ? -- /* é中😀"

PHP = r'''
$c = odbc_connect(getenv("PLEXOR_DSN"), "", "");
if (!$c) { fwrite(STDERR, odbc_errormsg()); exit(1); }
$s = odbc_prepare($c, "select order_id, customer from orders where order_id = ? or customer = ?");
if (!odbc_execute($s, [1001, getenv("PLEXOR_TRICKY")])) { fwrite(STDERR, odbc_errormsg($c)); exit(1); }
while ($row = odbc_fetch_array($s)) echo json_encode([intval($row["order_id"]), $row["customer"]]), "\n";
$s = odbc_prepare($c, "select ?, ?");
if (!odbc_execute($s, [getenv("PLEXOR_TRICKY"), 2.5])) { fwrite(STDERR, odbc_errormsg($c)); exit(1); }
odbc_fetch_row($s);
echo json_encode([odbc_result($s, 1), floatval(odbc_result($s, 2))]), "\n";
odbc_exec($c, "create table php_people (id INT, name STRING)");
$s = odbc_prepare($c, "insert into php_people values (?, ?)");
foreach ([[1, "ann"], [2, "bob's"]] as $p) odbc_execute($s, $p);
$r = odbc_exec($c, "select count(*), max(name) from php_people");
odbc_fetch_row($r);
echo json_encode([intval(odbc_result($r, 1)), odbc_result($r, 2)]), "\n";
'''

PERL = r'''
use strict; use warnings; use DBI; use JSON::PP;
my $json = JSON::PP->new->canonical;
my $dbh = DBI->connect("dbi:ODBC:" . $ENV{PLEXOR_DSN}, "", "", {RaiseError => 1, PrintError => 0});
# DBD::ODBC built without Unicode passes UTF-8 bytes both ways.
my $tricky = $ENV{PLEXOR_TRICKY};
my $sth = $dbh->prepare("select order_id, customer from orders where order_id = ? or customer = ?");
$sth->execute(1002, $tricky);
while (my @row = $sth->fetchrow_array) { print $json->encode([$row[0] + 0, $row[1]]), "\n"; }
$sth = $dbh->prepare("select ?, ?");
$sth->execute($tricky, undef);
my @row = $sth->fetchrow_array;
print $json->encode([$row[0], $row[1]]), "\n";
$dbh->do("create table perl_people (id INT, name STRING)");
$sth = $dbh->prepare("insert into perl_people values (?, ?)");
my @ids = (1 .. 500); my @names = map { "name ${_}'s" } @ids;
my @status;
$sth->execute_array({ArrayTupleStatus => \@status}, \@ids, \@names);
my ($count, $max) = $dbh->selectrow_array("select count(*), max(id) from perl_people where name like ?", undef, "name %");
print $json->encode([$count + 0, $max + 0, scalar(@status)]), "\n";
'''


def setUpModule():
    global server
    server = SANDBOX.serve()


def run(args, script):
    return run_json_client(server, args, script, TRICKY=TRICKY)


class PhpTest(unittest.TestCase):
    def test_odbc_execute_binds_each_value(self):
        code, lines, err = run(PHP_COMMAND, PHP)
        self.assertEqual(code, 0, err)
        self.assertEqual(lines, [[1001, "Ada Lovelace"], [TRICKY, 2.5], [2, "bob's"]], err)


class PerlTest(unittest.TestCase):
    def test_execute_and_execute_array(self):
        code, lines, err = run(PERL_COMMAND, PERL)
        self.assertEqual(code, 0, err)
        self.assertEqual(lines, [[1002, "Alan Turing"], [TRICKY, None], [500, 500, 500]], err)


class NodeTest(unittest.TestCase):
    def test_query_values_and_prepared_statement(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "params_node.js")
        code, lines, err = run(["node", script], "")
        self.assertEqual(code, 0, err)
        self.assertEqual(lines, [[[[1003, "Grace Hopper"]], [TRICKY, 2.5, None], [2, "bob's"]]], err)


if __name__ == "__main__":
    unittest.main()
