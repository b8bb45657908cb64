#!/bin/bash
# Reads the same results through Plexor (from the test server), psqlODBC
# (from a throwaway PostgreSQL, UseDeclareFetch=1, Fetch=10000) and the floor
# driver (values from memory, bench/floor_driver.cpp), all through the same
# Driver Manager with fetch_bench, and prints the medians side by side, with
# the ratios the fetch path is judged by.
#
#   bench/compare_psqlodbc.sh [ROWS] [REPEAT]
#   ROWS default 1000000; REPEAT runs of each case (default 3), interleaved.
#
# Shapes: "mix" (int, bigint, double, varchar, timestamp, boolean; ROWS rows),
# "wide" (those six columns twenty times over; ROWS/20 rows) and "text4096"
# (an int and a 4 KB string; ROWS/100 rows). Modes: getdata (SQLGetData as
# text), bind-char (bound arrays of text), bind-typed (bound arrays of each
# column's C type), and pyodbc's fetchall. Per case: client CPU per value,
# wall time, server CPU (Plexor's test server only), time to the first row,
# peak memory, and whether the text checksums of Plexor and psqlODBC agree.
# Run it while the machine is otherwise quiet: the load average is printed.
#
#   FETCH_BENCH=path/to/fetch_bench overrides build/bench/fetch_bench.
#   BASELINE=path/to/libplexorodbc.so also runs another build of the driver
#   (an earlier commit's, say) in the same runs, against the same test server:
#   before and after figures of one run, with their ratios.
#   SHAPES="mix text4096" and MODES="getdata bind-char" run only those;
#   TEXT_ROWS=N sets the rows of the text4096 shape (default ROWS/100).
set -euo pipefail

rows=${1:-1000000}
repeat=${2:-3}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
bench=${FETCH_BENCH:-$build/bench/fetch_bench}
floor=$build/bench/libplexorfloor.so
testserver=$build/tools/testserver/vendrel-testserver
psqlodbc=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so
text_width=4096

# Bench-only packages: installed here when missing, never by the build.
install_missing_packages() {
    local missing=()
    compgen -G "/usr/lib/postgresql/*/bin/initdb" >/dev/null || missing+=(postgresql)
    [ -e "$psqlodbc" ] || missing+=(odbc-postgresql)
    /usr/bin/python3 -c 'import pyodbc' 2>/dev/null || missing+=(python3-pyodbc)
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

baseline=${BASELINE:-}
[ -z "$baseline" ] || baseline=$(realpath "$baseline")
for file in "$bench" "$floor" "$testserver" $baseline; do
    [ -e "$file" ] || { echo "build the benchmark first ($file is missing)" >&2; exit 1; }
done
install_missing_packages
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
owner=$([ "$(id -u)" -eq 0 ] && echo postgres || id -un)

work=$(mktemp -d /tmp/plexor-pgbench.XXXXXX)
chmod 711 "$work"
mkdir -m 700 "$work/pg" "$work/odbc"
[ "$(id -u)" -eq 0 ] && chown postgres: "$work/pg"
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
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

cp "$build/tools/testserver/sample.db" "$work/sample.db"
"$testserver" --database "$work/sample.db" >"$work/testserver.out" 2>"$work/testserver.err" &
server_pid=$!
for _ in $(seq 100); do grep -q '^thrift ' "$work/testserver.out" && break; sleep 0.1; done
server_port=$(sed -n 's/^thrift .*:\([0-9]*\)$/\1/p' "$work/testserver.out")
[ -n "$server_port" ] || { echo "the test server did not start" >&2; cat "$work/testserver.err" >&2; exit 1; }

# A private unixODBC configuration; the password stays in these 0600 files.
(
    umask 077
    {
        sed -n '1,/^$/p' "$build/odbcinst.ini" | sed '1s/.*/[Plexor]/'
        printf '\n[PostgreSQL]\nDriver=%s\n\n[Floor]\nDriver=%s\n' "$psqlodbc" "$floor"
        [ -z "$baseline" ] || printf '\n[Baseline]\nDriver=%s\n' "$baseline"
    } >"$work/odbc/odbcinst.ini"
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
export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini" HOME="$work/odbc"

connection_of() {
    case $1 in
        floor) echo "DRIVER={Floor}" ;;
        plexor) echo "DRIVER={Plexor};SERVER=127.0.0.1;PORT=$server_port;UID=bench;PWD=bench" ;;
        base) echo "DRIVER={Baseline};SERVER=127.0.0.1;PORT=$server_port;UID=bench;PWD=bench" ;;
        psql) echo "DSN=pgbench" ;;
    esac
}

six_columns() {
    local suffix=$1
    echo "c_int AS c_int$suffix, c_bigint AS c_bigint$suffix, c_double AS c_double$suffix," \
        "c_varchar AS c_varchar$suffix, c_timestamp AS c_timestamp$suffix, c_boolean AS c_boolean$suffix"
}

# query_of DRIVER SHAPE ROWS
query_of() {
    local driver=$1 shape=$2 n=$3
    case $driver:$shape in
        floor:mix) echo "mix $n" ;;
        floor:wide) echo "wide $n" ;;
        floor:text*) echo "text $n $text_width" ;;
        plexor:mix | base:mix) echo "select * from plexor_synthetic($n)" ;;
        plexor:* | base:*) echo "select * from plexor_synthetic($n, '$shape')" ;;
        psql:mix) echo "SELECT $(six_columns '') FROM bench_rows WHERE c_int < $n" ;;
        psql:wide)
            local columns=() k
            for k in $(seq 20); do columns+=("$(six_columns "_$k")"); done
            echo "SELECT $(IFS=,; echo "${columns[*]}") FROM bench_rows WHERE c_int < $n" ;;
        psql:text*) echo "SELECT i AS c_int, repeat(chr(97 + i % 26), $text_width) AS c_text" \
            "FROM generate_series(0, $n - 1) AS i" ;;
    esac
}

width_of() { case $1 in text*) echo "$text_width" ;; *) echo 32 ;; esac; }

# pyodbc's fetchall over the same rows: client CPU per value and wall time.
pyodbc_fetchall() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, time, pyodbc
connection = pyodbc.connect(sys.argv[1], autocommit=True)
cursor = connection.cursor()
cpu, wall = time.process_time(), time.perf_counter()
cursor.execute(sys.argv[2])
rows = cursor.fetchall()
cpu, wall = time.process_time() - cpu, time.perf_counter() - wall
values = len(rows) * (len(rows[0]) if rows else 0)
print("pyodbc     rows %d  columns %d  client CPU %.3f s  %.1f ns/value  wall %.3f s"
      % (len(rows), len(rows[0]) if rows else 0, cpu, cpu * 1e9 / max(values, 1), wall))
PY
}

shapes=()
for shape in ${SHAPES:-mix wide text$text_width}; do
    case $shape in
        mix) shapes+=("mix $rows") ;;
        wide) shapes+=("wide $((rows / 20))") ;;
        "text$text_width") shapes+=("$shape ${TEXT_ROWS:-$((rows / 100))}") ;;
        *) echo "unknown shape $shape (mix, wide, text$text_width)" >&2; exit 2 ;;
    esac
done
drivers=(floor plexor psql)
[ -z "$baseline" ] || drivers=(floor base plexor psql)
read -r -a modes <<<"${MODES:-getdata bind-char bind-typed pyodbc}"
results=$work/results
: >"$results"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$repeat"); do
    for entry in "${shapes[@]}"; do
        read -r shape n <<<"$entry"
        for mode in "${modes[@]}"; do
            for driver in "${drivers[@]}"; do
                connection=$(connection_of "$driver")
                query=$(query_of "$driver" "$shape" "$n")
                if [ "$mode" = pyodbc ]; then
                    # fetchall holds every row as Python objects: only while that stays small.
                    [ "$n" -le 2000000 ] || continue
                    line=$(pyodbc_fetchall "$connection" "$query")
                else
                    extra=()
                    case $driver in plexor | base) extra=(--server-pid "$server_pid") ;; esac
                    line=$("$bench" --connect "$connection" --query "$query" --rows "$n" \
                        --width "$(width_of "$shape")" "${extra[@]}" "$mode")
                fi
                echo "$shape $n $driver $line" >>"$results"
            done
        done
    done
    echo "run $run of $repeat done (load $(cut -d' ' -f1 /proc/loadavg))"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Medians per shape, mode and driver; ratios against the floor and psqlODBC.
awk -v repeat="$repeat" '
    function field(name,    i) { for (i = 1; i <= NF; ++i) if ($i == name) return $(i + 1); return "" }
    function field2(name,    i) { for (i = 1; i <= NF; ++i) if ($i == name) return $(i + 2); return "" }
    function before(name,    i) { for (i = 1; i <= NF; ++i) if ($i == name) return $(i - 1); return "" }
    function median(list,    n, v, i, j, t) {
        n = split(list, v, " ")
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
        return n ? v[int((n + 1) / 2)] : ""
    }
    {
        key = $1 " " $4 " " $3
        if (!(($1 " " $4) in seen)) { seen[$1 " " $4] = 1; order[++count] = $1 " " $4; rows[$1] = $2 }
        ns[key] = ns[key] " " before("ns/value"); wall[key] = wall[key] " " field("wall")
        server[key] = server[key] " " field2("server"); first[key] = first[key] " " field("row")
        peak[key] = peak[key] " " field("RSS"); sum[key] = field("checksum")
    }
    END {
        printf "\nmedians of %d runs\n", repeat
        printf "%-9s %-10s %7s %9s %9s %9s %7s %7s %9s %9s %10s %8s %11s %9s\n", "shape", "mode", "rows",
            "floor ns", "plexor ns", "psql ns", "P/floor", "P/psql", "P wall s", "P srv s", "P 1st ms",
            "psql 1st", "P peak KiB", "checksums"
        for (i = 1; i <= count; ++i) {
            split(order[i], part, " "); s = part[1]; m = part[2]
            f = median(ns[s " " m " floor"]); p = median(ns[s " " m " plexor"]); q = median(ns[s " " m " psql"])
            same = "-"
            if (m != "bind-typed" && m != "pyodbc") same = sum[s " " m " plexor"] == sum[s " " m " psql"] ? "equal" : "DIFFER"
            printf "%-9s %-10s %7s %9s %9s %9s %7.2f %7.2f %9s %9s %10s %8s %11s %9s\n", s, m, rows[s], f, p, q,
                (f > 0 ? p / f : 0), (q > 0 ? p / q : 0), median(wall[s " " m " plexor"]),
                median(server[s " " m " plexor"]), median(first[s " " m " plexor"]),
                median(first[s " " m " psql"]), median(peak[s " " m " plexor"]), same
        }
        for (i = 1; i <= count; ++i) {
            split(order[i], part, " ")
            b = median(ns[order[i] " base"])
            if (b == "") continue
            if (!header++) printf "\nthe baseline build, same runs:\n%-9s %-10s %9s %9s %7s %7s %12s\n", "shape",
                "mode", "base ns", "plexor ns", "B/floor", "B/psql", "plexor/base"
            f = median(ns[order[i] " floor"]); p = median(ns[order[i] " plexor"]); q = median(ns[order[i] " psql"])
            printf "%-9s %-10s %9s %9s %7.2f %7.2f %12.2f\n", part[1], part[2], b, p, (f > 0 ? b / f : 0),
                (q > 0 ? b / q : 0), (b > 0 ? p / b : 0)
        }
        printf "\npeak KiB, psqlODBC / floor:"
        for (i = 1; i <= count; ++i) {
            split(order[i], part, " ")
            printf " %s/%s %s/%s", part[1], part[2], median(peak[order[i] " psql"]), median(peak[order[i] " floor"])
        }
        printf "\n"
    }' "$results"
printf '\nevery run:\n'
cat "$results"
