#!/bin/sh
# Prints the catalog benchmark's figures (bench/catalog_bench.py) for the
# driver and test server of a build tree: bench/catalog_bench.sh [BUILD-DIR]
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
PLEXOR_TESTSERVER="$build/tools/testserver/vendrel-testserver" \
PLEXOR_SAMPLE_DB="$build/tools/testserver/sample.db" \
PLEXOR_SAMPLE_CATALOG="$source_dir/tools/testserver/sample/catalog.json" \
PLEXOR_TLS_MATERIAL="$build/tools/testserver/tls" \
PLEXOR_ODBCINST="$build/odbcinst.ini" \
PYTHONPATH="$source_dir/tests/support" \
    exec /usr/bin/python3 "$source_dir/bench/catalog_bench.py"
