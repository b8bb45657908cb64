#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan (its recovery
# compiled out, so a finding stops the target) into build-fuzz/, and runs
# each for FUZZ_SECONDS (default 60) from its seeds in tests/fuzz/corpus.
# A finding fails the run; its input stays in build-fuzz/fuzz/<target>/findings.
#   tools/run-fuzz-tests.sh [extra ctest arguments]
# BUILD_DIR overrides the tree, JOBS the parallelism.
set -euo pipefail

cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build="${BUILD_DIR:-build-fuzz}"
jobs="${JOBS:-$(nproc)}"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLEXOR_SANITIZE=address -DPLEXOR_FUZZ=ON -DPLEXOR_FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
cmake --build "$build" -j"$jobs" --target plexor_fuzz_targets
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" -L '^fuzz$' "$@"
