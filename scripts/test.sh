#!/usr/bin/env bash
# Runs the test stages named, in the order given, or every default stage (as CI runs it):
#
#   scripts/test.sh [stage...]
#
#   layout    every file under src/ has its line in src/CODE-MAP, and no file includes a header
#             of a folder above its own (scripts/check_layout.sh); no build needed
#   plain     the plain build and all its tests: unit, end-to-end and the install test
#   sanitize  the AddressSanitizer + UndefinedBehaviorSanitizer build and its tests, the install
#             test left to the plain build
#   soak      whole calls under faults (hang-ups and signals at random moments), floods and awkward
#             mail logs, in their short forms, on the plain build's door
#   tsan      ThreadSanitizer over the unit tests of the threaded layers: the driver's and the
#             links' (the serial service thread beside the door, sharing the rings with it), the
#             monitor's (its server thread) and the host parts' under them
#   fuzz      the fuzz targets (clang, libFuzzer): every corpus file once, then each target 3 s
#   lint      clang-format --dry-run over src/ tests/ bench/ (seconds)
#   tidy      clang-tidy's bug-prone and performance checks over the compile database (some 12
#             processor-minutes: run by hand before a change lands, not by default)
#
# The packages are checked once a run and each tree is configured and built once a run, however
# many stages use it. Warnings are errors in every build here. The trees are build/test-<tree>;
# TIDMRK_TEST_BUILD=dir/name puts them at dir/name-<tree> instead. The time each stage took is
# printed at the end, failed or not.
set -euo pipefail
cd "$(dirname "$0")/.."

all_stages=(layout plain sanitize soak tsan fuzz lint tidy)
# tidy would take CI past its time on a two-core machine, so only the formatting check runs there.
default_stages=(layout lint plain sanitize soak tsan fuzz)

stages=("$@")
((${#stages[@]})) || stages=("${default_stages[@]}")
for stage in "${stages[@]}"; do
  if [[ " ${all_stages[*]} " != *" $stage "* ]]; then
    echo "unknown stage: $stage (stages: ${all_stages[*]})" >&2
    exit 2
  fi
done

jobs=${TIDMRK_TEST_JOBS:-$(nproc)}  # builds and tests at once (default: every processor)
prefix=${TIDMRK_TEST_BUILD:-build/test}
root=$PWD
scripts/deps.sh
export TIDMRK_DEPS_CHECKED=1  # scripts/fuzz.sh need not check them again

# Light optimisation and line tables only: the tests need correctness, not speed, and a two-core
# machine builds the variants in a few minutes this way (benchmarks are built by hand).
common=(-DTIDMRK_BENCH=OFF -DTIDMRK_WERROR=ON -DCMAKE_BUILD_TYPE=Debug)
ready=$(mktemp)  # the trees configured and built in this run, one a line

# Configures and builds a tree once a run: tree <name> [targets...]; its directory is in $dir.
tree() {
  local name=$1
  shift
  dir=$prefix-$name
  grep -qxF "$name" "$ready" && return 0
  local args=()
  case $name in
    plain) args=(-DTIDMRK_SANITIZE=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1") ;;
    sanitize) args=(-DTIDMRK_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1") ;;
    tsan) args=(-DTIDMRK_SANITIZE=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS="-fsanitize=thread"
                -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread") ;;
  esac
  cmake -S . -B "$dir" "${common[@]}" "${args[@]}" >/dev/null
  local targets=()
  (($#)) && targets=(--target "$@")
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
  echo "$name" >>"$ready"
}

run_ctest() {
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300 "$@")
}

stage_layout() { scripts/check_layout.sh; }

stage_plain() {
  tree plain
  run_ctest
}

stage_sanitize() {
  tree sanitize
  run_ctest -LE install
}

stage_soak() {
  tree plain
  tests/soak/short.sh "$dir/src/viewer/tidmrk" "$root"
}

# Only the tests of the threaded layers are built here (the driver, the links, the monitor, and the
# host parts under them); the other executables' tests are listed as not built and carry no label,
# and the whole-program tests need the door: -L unit leaves both out.
stage_tsan() {
  tree tsan driver_tests link_tests monitor_tests host_tests
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" run_ctest -L unit
}

stage_fuzz() {
  export TIDMRK_FUZZ_BUILD=$prefix-fuzz TIDMRK_FUZZ_JOBS=$jobs TIDMRK_WERROR=ON
  scripts/fuzz.sh --build
  export TIDMRK_FUZZ_CONFIGURED=1
  echo "== fuzz targets: every corpus file once"
  scripts/fuzz.sh --replay
  echo "== fuzz targets: 3 s each"
  scripts/fuzz.sh 3
}

stage_lint() {
  echo "== clang-format over src/ tests/ bench/"
  scripts/format.sh --check
}

# The tidy tree is only configured, with clang, for its compile database (the tests, benchmarks
# and fuzz targets included): nothing is built.
stage_tidy() {
  dir=$prefix-tidy
  cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DTIDMRK_BENCH=ON -DTIDMRK_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
  echo "== clang-tidy over $dir/compile_commands.json"
  if run-clang-tidy -p "$dir" -j "$jobs" -quiet "$root/(src|tests|bench)/" >"$dir/clang-tidy.log" 2>&1; then
    echo "clang-tidy: no findings"
  else
    sed 's/\x1b\[[0-9;]*m//g' "$dir/clang-tidy.log" | grep -E '^/.*: (warning|error):' |
      sed "s|^$root/||; s/,-warnings-as-errors//" | sort -u
    echo "clang-tidy: findings above (the whole log: $dir/clang-tidy.log)"
    return 1
  fi
}

timings=()
report_times() {
  ((${#timings[@]})) || return 0
  echo "== stage times"
  printf '  %s\n' "${timings[@]}"
}
trap 'report_times; rm -f "$ready"' EXIT

# Each stage in a subshell of its own, so that its first failing command ends it (a function
# called as "f || ..." would run on past failures).
for stage in "${stages[@]}"; do
  echo "== stage: $stage"
  start=$SECONDS
  set +e
  (set -e; "stage_$stage")
  status=$?
  set -e
  took=$((SECONDS - start))
  outcome=passed
  ((status == 0)) || outcome="FAILED (status $status)"
  timings+=("$(printf '%-9s %3d:%02d  %s' "$stage" $((took / 60)) $((took % 60)) "$outcome")")
  ((status == 0)) || exit "$status"
done
