#!/usr/bin/env bash
# The door's log scan against grep -c on the same generated mail log of about 1 GB, from a date
# near its end. Run by hand: bench/log_scan.sh [build dir] (default build/plain, built Release-like);
# LOG_SCAN_MB sets another size.
# The yardstick is grep -c of the date the scan looks for ("31 Dec"): both skip through the file
# by pattern search without splitting it into lines. The scan passes at half its throughput or
# more, with a peak memory under 16 MB. grep -c '' (every line end found) is shown beside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/plain}"
size_mb="${LOG_SCAN_MB:-1024}"
if [ ! -d "$build" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target log_scan -j 4 >/dev/null 2>&1
scan="$build/bench/log_scan"

work="$(mktemp -d "${TMPDIR:-/tmp}/tidmrk-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
log="$work/FD.LOG"

# Days 01-28 of January to November, over and over; the last day, 31 Dec, appears only at the end,
# so the scan skips almost the whole file and keeps the final day.
python3 - "$log" "$size_mb" <<'PY'
import sys
path, size_mb = sys.argv[1], int(sys.argv[2])
months = ["Jan","Feb","Mar","Apr","May","Jun","Jul","Aug","Sep","Oct","Nov"]
names = ["Mon","Tue","Wed","Thu","Fri","Sat","Sun"]
events = []
for n in range(600):
    h, m, s = n // 25 % 24, n % 60, (n * 7) % 60
    sym = "+=#*:~-%$!?"[n % 11]
    if n % 50 == 7:
        events.append(f"= {h:02d}:{m:02d}:{s:02d}  CONNECT\n\r 14400/ARQ/V32BIS\r\n")
    else:
        events.append(f"{sym} {h:02d}:{m:02d}:{s:02d}  Sent 0000{n:04d}.PKT to 9:999/{n % 90}, {n * 13 % 9000} bytes\r\n")
day_body = "".join(events).encode("ascii")
target = size_mb * 1024 * 1024
written, day = 0, 0
with open(path, "wb", buffering=1 << 20) as out:
    while written < target:
        banner = f"----------  {names[day % 7]} {day % 28 + 1:02d} {months[day // 28 % 11]} 96, Quayside Mail 1.40\r\n"
        out.write(banner.encode("ascii")); out.write(day_body)
        written += len(banner) + len(day_body); day += 1
    out.write(b"----------  Sun 31 Dec 96, Quayside Mail 1.40\r\n")
    out.write(day_body)
PY

bytes=$(stat -c %s "$log")
cat "$log" >/dev/null  # both runs read from the page cache

best_of_3() {  # best_of_3 <command...>: the shortest of three runs, in seconds
  local best="" t0 t1 t
  for _ in 1 2 3; do
    # Not to /dev/null: GNU grep stops at the first match when its output goes nowhere.
    t0=$(date +%s.%N); "$@" >"$work/out"; t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
lines_s=$(best_of_3 grep -c "" "$log")
date_s=$(best_of_3 grep -c "31 Dec" "$log")
scan_s=$(best_of_3 "$scan" "$log" 12-31-96)
check_s=$(best_of_3 grep -c "31 Dec" "$log")  # once more after the scan, in case the machine got busier
if [ "$(echo "$check_s < $date_s" | bc -l)" = 1 ]; then date_s=$check_s; fi
rss_kb=$(/usr/bin/time -f %M "$scan" "$log" 12-31-96 2>&1 >/dev/null | tail -1)
"$scan" "$log" 12-31-96

mb=$(echo "$bytes / 1048576" | bc -l)
rate() { echo "$mb / $1" | bc -l; }
printf 'log                   %.0f MB\n' "$mb"
printf "grep -c ''            %.2f s  %6.0f MB/s\n" "$lines_s" "$(rate "$lines_s")"
printf "grep -c '31 Dec'      %.2f s  %6.0f MB/s\n" "$date_s" "$(rate "$date_s")"
printf "door scan from 12-31  %.2f s  %6.0f MB/s  (%.0f%% of grep -c '31 Dec', %.0f%% of grep -c '')\n" \
  "$scan_s" "$(rate "$scan_s")" "$(echo "100 * $date_s / $scan_s" | bc -l)" "$(echo "100 * $lines_s / $scan_s" | bc -l)"
printf 'peak RSS              %d KB\n' "$rss_kb"

ok=1
if [ "$(echo "$scan_s > 2 * $date_s" | bc -l)" = 1 ]; then echo "FAIL: under half of grep's throughput on the date"; ok=0; fi
if [ "$rss_kb" -ge 16384 ]; then echo "FAIL: peak memory 16 MB or more"; ok=0; fi
[ "$ok" = 1 ] && echo "PASS"
[ "$ok" = 1 ]
