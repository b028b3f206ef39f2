#!/bin/bash
# Line-reader throughput against wc -l on the same generated 200 MB mail-log-like file, and the
# reader's peak memory on that file and on one a tenth of its size (it should not grow with it).
# Run by hand: bench/line_reader_bench.sh [path to line_reader_count, or a build directory]
# Without an argument it builds a release copy in build/bench-release first.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -ge 1 ]]; then
  target=$1
else
  target=$repo/build/bench-release
  cmake -S "$repo" -B "$target" -DCMAKE_BUILD_TYPE=Release -DTIDMRK_TESTS=OFF > /dev/null
  cmake --build "$target" --target line_reader_count -j4 > /dev/null
fi
if [[ -d $target ]]; then target=$target/bench/line_reader_count; fi
if [[ ! -x $target ]]; then
  echo "no line_reader_count at $target: build the bench target first" >&2
  exit 2
fi
if [[ ! -x /usr/bin/time ]]; then
  echo "needs /usr/bin/time for the peak memory" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Log lines as a mail system writes them, CR LF ended, with the odd LF-CR pair inside a line.
make_log() {  # make_log FILE MEGABYTES
  python3 - "$1" "$2" <<'PY'
import random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
random.seed(7)
marks = "+:#* "
words = ["Poll", "CONNECT 2400", "Sending", "Received", "Session with 1:234/5", "End",
         "Compressed mail", "Busy", "No answer", "Processing packet"]
block = []
for i in range(20000):
    day = 1 + i % 28
    line = "%s %02d Dec %02d:%02d:%02d FD   %s %d" % (
        random.choice(marks), day, i % 24, i % 60, (i * 7) % 60, random.choice(words), i)
    if i % 997 == 0:
        line += "\n\r continued"
    block.append(line + "\r\n")
data = "".join(block).encode()
with open(path, "wb") as out:
    remaining = megabytes * 1024 * 1024
    while remaining > 0:
        piece = data[:remaining]
        out.write(piece)
        remaining -= len(piece)
PY
}

make_log "$work/big.log" 200
make_log "$work/small.log" 20
size=$(stat -c %s "$work/big.log")
cat "$work/big.log" > /dev/null  # both read from the page cache

# Wall-clock seconds of one run of a command.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
smaller() { awk -v t="$1" -v b="$2" 'BEGIN { print (b == "" || t < b) ? t : b }'; }

# Best of five for each, the two taking turns, so a machine busy with other work for a while
# slows both rather than one.
reader_s=""
wc_s=""
for _ in 1 2 3 4 5; do
  reader_s=$(smaller "$(seconds "$target" "$work/big.log")" "$reader_s")
  wc_s=$(smaller "$(seconds wc -l "$work/big.log")" "$wc_s")
done

peak_kb() {  # peak resident memory in kB of the reader on a file
  /usr/bin/time -v "$target" "$1" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}'
}

mb=$(awk -v s="$size" 'BEGIN { print s / 1048576 }')
reader_rate=$(awk -v m="$mb" -v t="$reader_s" 'BEGIN { print m / t }')
wc_rate=$(awk -v m="$mb" -v t="$wc_s" 'BEGIN { print m / t }')

printf 'file: %.0f MB, %s\n' "$mb" "$("$target" "$work/big.log")"
printf 'LineReader: %8.1f MB/s (%.3f s)\n' "$reader_rate" "$reader_s"
printf 'wc -l:      %8.1f MB/s (%.3f s)\n' "$wc_rate" "$wc_s"
printf 'LineReader peak memory: %s kB on 200 MB, %s kB on 20 MB\n' \
  "$(peak_kb "$work/big.log")" "$(peak_kb "$work/small.log")"
if awk -v r="$reader_rate" -v w="$wc_rate" 'BEGIN { exit !(r * 2 >= w) }'; then
  echo "LineReader reaches at least half of wc -l: yes"
else
  echo "LineReader reaches at least half of wc -l: NO"
fi
