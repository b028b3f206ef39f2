#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for as long as asked on its corpus, printing libFuzzer's last line for it: the
# executions (#N), the coverage (cov, ft) and the corpus it ended with.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]   run (default 60 s each; all targets)
#   scripts/fuzz.sh --replay [target...]               every corpus file once, no fuzzing
#   scripts/fuzz.sh --build                            only build
#
# A target is named as its corpus is, tests/fuzz/corpus/<target> (line_reader, telnet_codec...).
# A target's own libFuzzer flags (max_len...) are in tests/fuzz/<target>.options, if it has any.
# The seeds stay as they are: a run grows a copy in the build tree, and keeps it for the next run.
# A crash, leak, hang or sanitizer report fails the script and leaves the input in
# <tree>/artifacts/<target>/; a reproducer worth keeping goes into the target's corpus.
# TIDMRK_FUZZ_BUILD: the tree (default build/fuzz). TIDMRK_FUZZ_JOBS: targets run at once (default
# the processors). TIDMRK_FUZZ_SKIP: corpus files (<target>/<file>) left out of replays and runs,
# for the reproducers of a fault found and reported but not mended yet. TIDMRK_WERROR=ON: warnings
# are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${TIDMRK_DEPS_CHECKED:-}" ] || scripts/deps.sh

tree=${TIDMRK_FUZZ_BUILD:-build/fuzz}
jobs=${TIDMRK_FUZZ_JOBS:-$(nproc)}
corpora=tests/fuzz/corpus
mode=run seconds=60
case "${1:-}" in
  --build) mode=build; shift ;;
  --replay) mode=replay; shift ;;
  ''|*[!0-9]*) ;;
  *) seconds=$1; shift ;;
esac

# Optimised, with line tables: the door targets run about an eighth faster than at -O1, for a
# little more build time.
# scripts/test.sh configures the tree once for all its fuzz runs (TIDMRK_FUZZ_CONFIGURED).
if [ -z "${TIDMRK_FUZZ_CONFIGURED:-}" ]; then
  cmake -S . -B "$tree" -DCMAKE_CXX_COMPILER=clang++ -DTIDMRK_FUZZ=ON -DTIDMRK_TESTS=OFF -DTIDMRK_BENCH=OFF \
    -DTIDMRK_WERROR="${TIDMRK_WERROR:-OFF}" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O2 -gline-tables-only" >/dev/null
fi
cmake --build "$tree" --target tidmrk_fuzzers -j "$(nproc)"
[ "$mode" = build ] && exit 0

targets=("$@")
if ((${#targets[@]} == 0)); then
  for dir in "$corpora"/*/; do targets+=("$(basename "$dir")"); done
fi
for target in "${targets[@]}"; do
  target=${target%_fuzzer}
  [ -x "$tree/tests/fuzz/${target}_fuzzer" ] || { echo "no fuzz target $target" >&2; exit 2; }
done

# The targets write their scratch files under TMPDIR: memory, where there is some, since the
# drop-file write-backs flush every file they replace.
scratch=$(mktemp -d "$([ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/tidmrk-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

skipped() {
  local name
  for name in ${TIDMRK_FUZZ_SKIP:-}; do [ "$name" = "$1" ] && return 0; done
  return 1
}

# The corpus files of a target that are not skipped, one a line.
seeds() {
  local file
  while IFS= read -r -d '' file; do
    skipped "${file#"$corpora"/}" || printf '%s\n' "$file"
  done < <(find "$corpora/$1" -type f -print0 | sort -z)
}

logs=$tree/logs
mkdir -p "$logs"

run_one() {
  local target=$1 exe=$tree/tests/fuzz/${1}_fuzzer log=$logs/$1.log
  local artifacts=$tree/artifacts/$target work=$tree/corpus/$target
  mkdir -p "$artifacts" "$work"
  mapfile -t files < <(seeds "$target")
  if [ "$mode" = replay ]; then
    ((${#files[@]})) || return 0
    "$exe" -artifact_prefix="$artifacts/" "${files[@]}" >"$log" 2>&1
    return
  fi
  # A hang is a finding too: no input may take 10 s.
  ((${#files[@]})) && cp -f "${files[@]}" "$work/"
  mapfile -t own < <(own_flags "$target")
  "$exe" "$work" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$artifacts/" \
    -print_final_stats=1 "${own[@]}" >"$log" 2>&1
}

# A target's own libFuzzer flags, one "name = number" a line in tests/fuzz/<target>.options.
own_flags() {
  local file=tests/fuzz/$1.options name value
  [ -f "$file" ] || return 0
  while IFS='= ' read -r name value; do
    [[ $name =~ ^[a-z_]+$ && $value =~ ^[0-9]+$ ]] && printf -- '-%s=%s\n' "$name" "$value"
  done <"$file"
}

summary=()
report() {
  local target=$1 status=$2 log=$logs/$1.log
  if ((status == 0)); then
    if [ "$mode" = replay ]; then
      summary+=("$(printf '%-17s %s files replayed' "$target" "$(grep -c '^Executed ' "$log" || true)")")
    else
      summary+=("$(printf '%-17s %s' "$target" "$(grep -E '^#[0-9]+.*DONE' "$log" | tail -1)")")
    fi
    return
  fi
  failed=1
  echo "== $target FAILED (status $status): $log"
  grep -E 'ERROR|SUMMARY|check failed|got:|expected:|runtime error|#[0-9]+ 0x|Test unit written' "$log" | head -40
}

# Waits for one running target and reports it.
declare -A pid_of=()
reap() {
  local done_pid='' status=0 target
  wait -n -p done_pid || status=$?
  for target in "${!pid_of[@]}"; do
    [ "${pid_of[$target]}" = "$done_pid" ] || continue
    report "$target" "$status"
    unset "pid_of[$target]"
  done
}

failed=0
for target in "${targets[@]}"; do
  while ((${#pid_of[@]} >= jobs)); do reap; done
  target=${target%_fuzzer}
  run_one "$target" &
  pid_of[$target]=$!
done
while ((${#pid_of[@]} > 0)); do reap; done
((${#summary[@]})) && printf '%s\n' "${summary[@]}" | sort
exit $failed
