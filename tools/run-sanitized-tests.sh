#!/usr/bin/env bash
# Builds Plexor with sanitizers into its own tree and runs the tests whose
# programs are all the project's code: the unit tests (label "unit") and the
# tests through the Driver Manager (label "dm"), which start the sanitized
# test server too.
#   tools/run-sanitized-tests.sh [address|thread] [extra ctest arguments]
# "address" (the default) is ASan with UBSan, into build-asan/; "thread" is
# TSan, into build-tsan/. BUILD_DIR overrides the tree, JOBS the parallelism.
# With CLIENTS=1 the tests whose host is pyodbc (the parameters, the connect
# variants, the hostile server, the stalls) run after them against the
# sanitized driver.
#
# Loading a sanitized driver: g++ (12, Debian 12) links the sanitizer
# runtimes as shared libraries by default, and libplexorodbc.so names
# libasan.so.8 and libubsan.so.1 (or libtsan.so.2) as its own dependencies.
# A test program built here is itself sanitized, so the runtime is the first
# library of the process when libodbc dlopens the driver, and nothing more is
# needed. A host that is not ours (python3, isql, php, perl, node) must get
# the runtime first, with LD_PRELOAD=$(g++ -print-file-name=libasan.so),
# otherwise ASan stops at the dlopen with "ASan runtime does not come first
# in initial library list"; and libstdc++ with it when the host is C (python3):
# ASan finds the real __cxa_throw at its start, and without libstdc++ there
# the driver's first exception ends in "CHECK failed: real___cxa_throw".
# Leaks are not looked for in those hosts: the interpreters' own would drown
# the driver's. (-static-libasan would not help: a dlopen'ed library cannot
# bring the runtime in; g++ has no -shared-libasan, it is what it does
# already.) The other client tests are left out of that pass: unixODBC's
# isql and iusql trip ASan with their own overlapping strncpy, and npm's
# build of the Node odbc package runs make, which trips it too.
#
# Leaks are looked for only with LEAKS=1: g++ 12's LeakSanitizer, walking the
# threads' dynamic TLS at exit, often crashes ("Tracer caught signal 11" on
# a stale DTLS entry) in the connect tests, which load and unload libraries
# with TLS of their own (Cyrus SASL's plug-ins); with use_tls=0 it reports
# what libcrypto and dlerror keep in TLS as leaks instead. Neither would make
# a check CI can trust.
#
# TSan with g++ 12 is for looking, not for CI: libstdc++ 12's
# recursive_timed_mutex::try_lock_for locks through pthread_mutex_clocklock,
# which its libtsan does not intercept, so a cancel that waits that way for a
# connection's request mutex is reported as "unlock of an unlocked mutex", and
# what that lock orders as a data race.
set -euo pipefail

cd "$(dirname "$0")/.."
sanitizer="${1:-address}"
[ $# -gt 0 ] && shift
case "$sanitizer" in
  address) build="${BUILD_DIR:-build-asan}"; runtime=libasan.so ;;
  thread) build="${BUILD_DIR:-build-tsan}"; runtime=libtsan.so ;;
  *) echo "usage: $0 [address|thread] [ctest arguments]" >&2; exit 2 ;;
esac
jobs="${JOBS:-$(nproc)}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLEXOR_SANITIZE="$sanitizer"
cmake --build "$build" -j"$jobs"

# A finding fails the test that made it: UBSan stops at the first (its
# recovery is compiled out too), ASan and TSan exit non-zero.
export ASAN_OPTIONS="detect_leaks=${LEAKS:-0}:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1"

# A program that a sanitizer stops ends without its destructors, so the test
# servers it started live on, holding ctest's output pipe open: the timeout
# keeps ctest from waiting on them for its default 25 minutes.
timeout=180
status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" --timeout "$timeout" \
      -L '^(unit|dm)$' "$@" || status=$?

if [ "${CLIENTS:-0}" = 1 ]; then
  preload="$(g++ -print-file-name="$runtime") $(g++ -print-file-name=libstdc++.so)"
  LD_PRELOAD="$preload" ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" --timeout "$timeout" \
          -R '^(clients_parameters|clients_connect|hostile_server|stall_timeouts_and_cancel)$' "$@" || status=$?
fi
exit "$status"
