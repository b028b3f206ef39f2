#!/usr/bin/env bash
# Builds the door twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
# Light optimisation and line tables only: the tests need correctness, not speed, and a
# two-core machine builds both variants in a few minutes this way (benchmarks are built by hand).
for variant in plain sanitize; do
  dir=build/test-$variant
  flag=OFF; opt=-O1; [ "$variant" = sanitize ] && flag=ON && opt=-O0
  cmake -S . -B "$dir" -DTIDMRK_SANITIZE=$flag -DTIDMRK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="$opt -g1" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $variant build"
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs" --timeout 300)
done
