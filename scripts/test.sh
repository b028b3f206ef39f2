#!/usr/bin/env bash
# Builds the door twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
for variant in plain sanitize; do
  dir=build/$variant
  flag=OFF; [ "$variant" = sanitize ] && flag=ON
  cmake -S . -B "$dir" -DTIDMRK_SANITIZE=$flag -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $variant build"
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs" --timeout 300)
done
