#!/bin/bash
# Sets psqlODBC beside Plexor on the same shape of result (int, bigint, double,
# varchar, timestamp, boolean; N rows), both read by fetch_bench through the
# same Driver Manager, and prints the figures side by side.
#
#   bench/compare_psqlodbc.sh [ROWS] [MODE]      (ROWS default 1000000, MODE as fetch_bench's)
#   FETCH_BENCH=path/to/fetch_bench overrides build/bench/fetch_bench.
#
# PostgreSQL runs as a throwaway cluster in a temporary folder, listening on
# 127.0.0.1 and on a socket in that folder only, and is removed at the end.
# psqlODBC reads through a server-side cursor (UseDeclareFetch=1, Fetch=10000),
# so it holds one slice of the result at a time, as Plexor holds one block.
set -euo pipefail

rows=${1:-1000000}
mode=${2:-all}
repo=$(cd "$(dirname "$0")/.." && pwd)
bench=${FETCH_BENCH:-$repo/build/bench/fetch_bench}
psqlodbc=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so

# Bench-only packages: installed here when missing, never by the build.
install_missing_packages() {
    local missing=()
    compgen -G "/usr/lib/postgresql/*/bin/initdb" >/dev/null || missing+=(postgresql)
    [ -e "$psqlodbc" ] || missing+=(odbc-postgresql)
    [ ${#missing[@]} -eq 0 ] && return
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing ${missing[*]}: install them (apt-get install ${missing[*]}) or run as root" >&2
        exit 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
}

free_loopback_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# PostgreSQL refuses to run as root: use its own account then.
as_cluster_owner() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

[ -x "$bench" ] || { echo "build fetch_bench first ($bench)" >&2; exit 1; }
install_missing_packages
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
owner=$([ "$(id -u)" -eq 0 ] && echo postgres || id -un)

work=$(mktemp -d /tmp/plexor-pgbench.XXXXXX)
chmod 711 "$work"
mkdir -m 700 "$work/pg" "$work/odbc"
[ "$(id -u)" -eq 0 ] && chown postgres: "$work/pg"
cleanup() {
    as_cluster_owner "$pgbin/pg_ctl" -D "$work/pg/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# A random password for loopback TCP logins; the socket trusts only its own OS user.
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
as_cluster_owner sh -c "umask 077; echo '$password' > '$work/pg/password'"
as_cluster_owner "$pgbin/initdb" -D "$work/pg/data" -E UTF8 --auth-local=peer --auth-host=scram-sha-256 \
    --pwfile="$work/pg/password" >/dev/null
port=$(free_loopback_port)
as_cluster_owner "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w start \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$work/pg -c fsync=off" >/dev/null

echo "creating $rows rows in PostgreSQL ..."
as_cluster_owner "$pgbin/psql" -q -X -v ON_ERROR_STOP=1 -h "$work/pg" -p "$port" -d postgres <<SQL
CREATE TABLE bench_rows AS
SELECT i AS c_int,
       i::bigint * 1000000007 AS c_bigint,
       i / 4.0::double precision AS c_double,
       CASE WHEN i % 10 = 9 THEN NULL ELSE ('row ' || i)::varchar(32) END AS c_varchar,
       timestamp '2024-01-01 00:00:00' + i * interval '1 second' AS c_timestamp,
       i % 2 = 0 AS c_boolean
FROM generate_series(0, $rows - 1) AS i;
VACUUM ANALYZE bench_rows;
SQL

# A private unixODBC configuration; the password stays in this 0600 file.
(
    umask 077
    printf '[PostgreSQL]\nDriver=%s\n' "$psqlodbc" >"$work/odbc/odbcinst.ini"
    cat >"$work/odbc/odbc.ini" <<INI
[pgbench]
Driver=PostgreSQL
Servername=127.0.0.1
Port=$port
Database=postgres
Username=$owner
Password=$password
SSLmode=disable
UseDeclareFetch=1
Fetch=10000
BoolsAsChar=0
INI
)

echo "reading through psqlODBC ..."
psql_figures=$(ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini" HOME="$work/odbc" "$bench" \
    --connect "DSN=pgbench" \
    --query "SELECT c_int, c_bigint, c_double, c_varchar, c_timestamp, c_boolean FROM bench_rows" "$mode")
echo "reading through Plexor ..."
plexor_figures=$("$bench" "$rows" 6 "$mode")

printf '\n%s rows x 6 columns\n' "$rows"
printf '%-11s %16s %16s %12s %18s %18s\n' mode "Plexor ns/value" "psqlODBC ns/val" "Plexor/psql" \
    "Plexor peak KiB" "psqlODBC peak KiB"
awk '
    { for (i = 1; i <= NF; ++i) { if ($i == "ns/value") ns = $(i - 1); if ($i == "RSS") kb = $(i + 1) } }
    FNR == NR { order[++modes] = $1; plexorNs[$1] = ns; plexorKb[$1] = kb; next }
    { psqlNs[$1] = ns; psqlKb[$1] = kb }
    END { for (m = 1; m <= modes; ++m) { x = order[m]
              printf "%-11s %16s %16s %12.2f %18s %18s\n", x, plexorNs[x], psqlNs[x], plexorNs[x] / psqlNs[x],
                     plexorKb[x], psqlKb[x] } }' <(echo "$plexor_figures") <(echo "$psql_figures")
printf '\nPlexor:\n%s\npsqlODBC:\n%s\n' "$plexor_figures" "$psql_figures"
