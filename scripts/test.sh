#!/usr/bin/env bash
# Builds the door twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# every test in both builds; then the driver and link tests under ThreadSanitizer, and the fuzz
# targets: every corpus replayed once, then each target fuzzed for a few seconds.
# The trees are build/test-*; TIDMRK_TEST_BUILD=dir/name puts them at dir/name-* instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
prefix=${TIDMRK_TEST_BUILD:-build/test}
root=$PWD
# Light optimisation and line tables only: the tests need correctness, not speed, and a
# two-core machine builds both variants in a few minutes this way (benchmarks are built by hand).
for variant in plain sanitize; do
  dir=$prefix-$variant
  flag=OFF; opt=-O1; [ "$variant" = sanitize ] && flag=ON && opt=-O0
  cmake -S . -B "$dir" -DTIDMRK_SANITIZE=$flag -DTIDMRK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="$opt -g1" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $variant build"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
done

# Whole calls under faults (hang-ups and signals at random moments), floods and awkward mail logs,
# in their short forms, on the plain build's door.
echo "== fault soak, floods and mail logs (short forms)"
tests/soak/short.sh "$prefix-plain/src/viewer/tidmrk" "$root"

# ThreadSanitizer over the tests that run the serial service thread beside the door and share the
# rings with it: the driver's and the links' (host), nothing else built. The other executables'
# tests are listed as not built and the whole-program tests need the door: both are left out.
dir=$prefix-tsan
cmake -S . -B "$dir" -DTIDMRK_SANITIZE=OFF -DTIDMRK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$dir" -j "$jobs" --target driver_tests host_tests
echo "== tests: thread sanitizer build (driver, host)"
(cd "$dir" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
  ctest --output-on-failure -j "$jobs" --timeout 300 -E '_NOT_BUILT$|^e2e\.')

# The fuzz targets (clang, libFuzzer with ASan and UBSan; scripts/fuzz.sh builds them).
export TIDMRK_FUZZ_BUILD=$prefix-fuzz TIDMRK_FUZZ_JOBS=$jobs
echo "== fuzz targets: every corpus file once"
scripts/fuzz.sh --replay
echo "== fuzz targets: 3 s each"
scripts/fuzz.sh 3
