#!/usr/bin/python3
"""Insert benchmark: pyodbc's executemany into a table of the test server
(int, varchar, double), with fast_executemany on (parameter arrays) and off
(one execution a row), through unixODBC. Prints the rows, the client's CPU
time (this process only), the server's CPU time and the wall time.

    bench/insert_bench.py BUILD_DIR [ROWS ...]     (default 5000 100000 200000)

fast_executemany off runs one INSERT a row, so it is measured on a tenth of
the rows (at most 20000)."""
import os
import sys
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
os.environ.setdefault("PLEXOR_TESTSERVER", os.path.join(BUILD, "tools/testserver/vendrel-testserver"))
os.environ.setdefault("PLEXOR_SAMPLE_DB", os.path.join(BUILD, "tools/testserver/sample.db"))
os.environ.setdefault("PLEXOR_SAMPLE_CATALOG", os.path.join(SOURCE, "tools/testserver/sample/catalog.json"))
os.environ.setdefault("PLEXOR_ODBCINST", os.path.join(BUILD, "odbcinst.ini"))
sys.path.insert(0, os.path.join(SOURCE, "tests/support"))

from odbc_sandbox import OdbcSandbox, driver_string  # noqa: E402

SANDBOX = OdbcSandbox("plexor-insert-bench-")

import pyodbc  # noqa: E402  (after the configuration above)
from testserver import TestServer  # noqa: E402


def measure(server, connection, rows, fast):
    cursor = connection.cursor()
    cursor.execute("DROP TABLE IF EXISTS bench_insert")
    cursor.execute("CREATE TABLE bench_insert (id INT, name VARCHAR(40), amount DOUBLE)")
    values = [(i, "name %d" % i, i * 0.5) for i in range(rows)]
    cursor.fast_executemany = fast
    cpu, server_cpu, wall = time.process_time(), server.cpu_seconds(), time.perf_counter()
    cursor.executemany("INSERT INTO bench_insert VALUES (?, ?, ?)", values)
    cpu, server_cpu, wall = (time.process_time() - cpu, server.cpu_seconds() - server_cpu,
                             time.perf_counter() - wall)
    stored = cursor.execute("SELECT COUNT(*) FROM bench_insert").fetchone()[0]
    assert stored == rows, (stored, rows)
    print("%-22s %8d rows  client CPU %7.3f s  (%6.2f us/row)  server CPU %7.3f s  (%6.1f us/row)"
          "  wall %7.3f s  (%6.1f us/row)"
          % ("fast_executemany " + ("on" if fast else "off"), rows, cpu, cpu / rows * 1e6, server_cpu,
             server_cpu / rows * 1e6, wall, wall / rows * 1e6))


def main():
    counts = [int(arg) for arg in sys.argv[2:]] or [5000, 100000, 200000]
    with TestServer(user="bench", password="bench") as server:
        connection = pyodbc.connect(driver_string(server, user="bench", password="bench"), autocommit=True)
        for rows in counts:
            measure(server, connection, rows, True)
        for rows in counts:
            measure(server, connection, min(max(rows // 10, 1), 20000), False)
        connection.close()
    SANDBOX.remove()


if __name__ == "__main__":
    main()
