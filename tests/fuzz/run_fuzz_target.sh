#!/bin/sh
# Runs a libFuzzer target for a bounded time from the seeds in the tree.
#   run_fuzz_target.sh FUZZER SEEDS WORK SECONDS
# New inputs go to WORK/corpus (kept for the next run, never into the tree's
# seeds); a crash, leak, sanitizer finding or slow input is written to
# WORK/findings and fails the run, naming the file.
# The seed is fixed unless FUZZ_SEED says otherwise (0: libFuzzer picks one),
# so a tree fuzzes the same inputs first each run and a finding in CI comes
# from a change, not from a lucky draw; search with random seeds by hand.
set -u
fuzzer=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work/corpus" "$work/findings"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -seed="${FUZZ_SEED:-1}" \
  -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz: $(basename "$fuzzer") failed (exit $status); its inputs:" >&2
  ls -t "$work/findings" | head -5 | sed "s|^|  $work/findings/|" >&2
  echo "fuzz: repeat one with: $fuzzer INPUT" >&2
fi
exit "$status"
