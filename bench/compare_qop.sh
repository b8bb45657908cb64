#!/bin/sh
# Fetch cost of Kerberos's security layer: fetch_bench reads ROWS synthetic
# rows (default 1000000) through unixODBC from test servers signing on with
# GSSAPI, one demanding QOP auth (no layer) and one auth-conf (every frame
# encrypted), against a throwaway KDC (tests/support/test_kdc.sh), and prints
# both lines and the client CPU ratio. Run from the source tree after a build.
#   bench/compare_qop.sh [ROWS] [MODE]
set -eu
rows=${1:-1000000}
mode=${2:-bind-typed}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${PLEXOR_BUILD:-$source_dir/build}
folder=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$folder"
}
trap cleanup EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sh "$source_dir/tests/support/test_kdc.sh" "$folder" "$port" >/dev/null &
pids="$!"
sleep 1
export KRB5_CONFIG="$folder/krb5.conf" KRB5CCNAME="FILE:$folder/cache" HOME="$folder"
export ODBCSYSINI="$folder" ODBCINI="$folder/odbc.ini"
cp "$build/odbcinst.ini" "$folder/odbcinst.ini"
touch "$folder/odbc.ini"
kinit -k -t "$folder/alice.keytab" alice
for qop in auth auth-conf; do
  "$build/tools/testserver/vendrel-testserver" --database "$build/tools/testserver/sample.db" --port 0 \
    --sasl-mechanism GSSAPI --keytab "$folder/service.keytab" --service-principal hive/localhost@PLEXOR.TEST \
    --qop "$qop" >"$folder/$qop.out" &
  pids="$pids $!"
done
sleep 0.5
for qop in auth auth-conf; do
  server_port=$(sed -n 's/^thrift .*:\([0-9]*\)$/\1/p' "$folder/$qop.out")
  "$build/bench/fetch_bench" --connect "DRIVER={Korvane Plexor};SERVER=localhost;PORT=$server_port;AUTHMECH=GSSAPI;QOP=$qop" \
    --query "SELECT * FROM plexor_synthetic($rows)" "$mode" | tail -1 | sed "s/^/$qop: /" | tee "$folder/$qop.line"
done
awk '{ for (i = 2; i <= NF; i++) if ($(i - 1) == "client" && $i == "CPU") cpu[FILENAME] = $(i + 1) }
     END { printf "client CPU auth-conf / auth: %.2f\n", cpu[ARGV[2]] / cpu[ARGV[1]] }' \
  "$folder/auth.line" "$folder/auth-conf.line"
