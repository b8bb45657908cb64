#!/usr/bin/env bash
# Installs what is missing, builds Plexor from scratch into build/ and runs
# every test. Fails when a test fails, when no test ran, or when any test did
# not run to the end.
set -euo pipefail

cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs="${JOBS:-$(nproc)}"
# Everything but the cross-built Windows libraries, which are rebuilt only
# when their Debian source version changes (tools/windows-deps.sh).
if [ -d build ]; then find build -mindepth 1 -maxdepth 1 ! -name windows-deps -exec rm -rf {} +; fi
cmake -S . -B build -G Ninja
cmake --build build -j"$jobs"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs" 2>&1 | tee "$log" || status=$?
if grep -q "The following tests did not run" "$log"; then
  echo "run-tests: some tests did not run" >&2
  status=1
fi
exit "$status"
