"""Catalog benchmark: medians of 20 pyodbc calls (tables(table=T), a full
tables(), tables(schema=S), columns(table=T)) against the test server, for
each catalog source:
the listing commands (the data server's dialect) and the metadata calls (a
plain HiveServer2, --dialect hiveserver2). Run it with bench/catalog_bench.sh.
"""
import statistics
import sys
import time

from odbc_sandbox import OdbcSandbox, driver_string

SANDBOX = OdbcSandbox("plexor-catalog-bench-")

import pyodbc  # noqa: E402  (after the environment above)
from testserver import TestServer  # noqa: E402

CALLS = 20
TABLE = "orders"
SCHEMA = "analytics"


def median_ms(call):
    times = []
    for _ in range(CALLS):
        start = time.perf_counter()
        call()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def measure(label, server_args, source):
    with TestServer(extra_args=server_args) as server:
        with pyodbc.connect(driver_string(server, CATALOGSOURCE=source), autocommit=True) as connection:
            cursor = connection.cursor()
            figures = [
                ("tables(table=%s)" % TABLE, lambda: cursor.tables(table=TABLE).fetchall()),
                ("tables()", lambda: cursor.tables().fetchall()),
                ("tables(schema=%s)" % SCHEMA, lambda: cursor.tables(schema=SCHEMA).fetchall()),
                ("columns(table=%s)" % TABLE, lambda: cursor.columns(table=TABLE).fetchall()),
            ]
            for name, call in figures:
                print("%-9s %-24s median %7.2f ms" % (label, name, median_ms(call)))


def main():
    try:
        measure("listing", [], "listing")
        measure("metadata", ["--dialect", "hiveserver2"], "metadata")
    finally:
        SANDBOX.remove()


if __name__ == "__main__":
    sys.exit(main())
