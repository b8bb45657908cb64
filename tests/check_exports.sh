#!/bin/sh
# The driver library must export ODBC entry points only: an exported internal
# routine could be bound by the host application instead of its own, and the
# names the driver leaves to the Driver Manager must stay unexported.
set -eu
library="$1"
symbols=$(nm -D --defined-only "$library" | awk '{ print $NF }')
if [ -z "$symbols" ]; then
    echo "no exported symbols in $library" >&2
    exit 1
fi
status=0
not_odbc=$(printf '%s\n' "$symbols" | grep -Ev '^(SQL[A-Za-z]+|ConfigDSNW?)$' || true)
if [ -n "$not_odbc" ]; then
    echo "exported names that are not ODBC entry points:" >&2
    printf '  %s\n' $not_odbc >&2
    status=1
fi
# SQLFetchScroll and SQLExtendedFetch are the driver's own: unixODBC maps a
# missing one for ODBC 2 drivers only. pyodbc's skip() and R's odbc fetch
# through SQLFetchScroll, PHP's odbc through SQLExtendedFetch when the driver
# scrolls (SQL_FETCH_DIRECTION).
for name in SQLGetFunctions SQLBulkOperations SQLSetPos; do
    if printf '%s\n' "$symbols" | grep -qx "$name"; then
        echo "$name must be left to the Driver Manager" >&2
        status=1
    fi
done
# Every entry with text comes in both forms: unixODBC then calls the ANSI form
# for ANSI applications and the wide form for wide ones, converting nothing.
for name in SQLBrowseConnect SQLColAttribute SQLColumnPrivileges SQLColumns SQLConnect SQLDescribeCol \
    SQLDriverConnect SQLExecDirect SQLForeignKeys SQLGetConnectAttr SQLGetCursorName SQLGetDescField \
    SQLGetDescRec SQLGetDiagField SQLGetDiagRec SQLGetInfo SQLGetStmtAttr SQLGetTypeInfo SQLNativeSql \
    SQLPrepare SQLPrimaryKeys SQLProcedureColumns SQLProcedures SQLSetConnectAttr SQLSetCursorName \
    SQLSetDescField SQLSetStmtAttr SQLSpecialColumns SQLStatistics SQLTablePrivileges SQLTables; do
    for form in "$name" "${name}W"; do
        if ! printf '%s\n' "$symbols" | grep -qx "$form"; then
            echo "$form is not exported: both forms of $name must be" >&2
            status=1
        fi
    done
done
exit $status
