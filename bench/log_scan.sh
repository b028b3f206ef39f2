#!/usr/bin/env bash
# The door's log scan against grep -c in the same run, from a date found only at the end:
#  - a DOS mailer's log of about 1 GB (LOG_SCAN_MB) against grep -c '31 Dec';
#  - a binkd log of the same size against grep -c '31 Dec';
#  - a binkd log rotated as Debian keeps it (binkd.4.gz .. binkd.2.gz, binkd.1, binkd; about
#    LOG_SCAN_GZ_MB, 256 MB, before compression) against zcat -f of the same files | grep -c.
# Each is timed five times, scan and yardstick taking turns, and the best of each is compared.
# Run by hand: bench/log_scan.sh [build dir] (default build/plain, built Release-like).
# The goal: the scan at least as fast as grep (or zcat | grep) on every one, with a peak memory
# under 16 MB. grep -c '' (every line end found) is shown beside the plain logs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/plain}"
size_mb="${LOG_SCAN_MB:-1024}"
gz_mb="${LOG_SCAN_GZ_MB:-256}"
if [ ! -d "$build" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target log_scan -j 4 >/dev/null 2>&1
scan="$build/bench/log_scan"

work="$(mktemp -d "${TMPDIR:-/tmp}/tidmrk-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dos" "$work/binkd" "$work/set"

# Days 01-28 of January to November, over and over; the last day, 31 Dec, appears only at the end,
# so the scan skips almost the whole log and keeps the final day. The rotated set is cut at day
# boundaries into five files, the four older ones as logrotate leaves them.
python3 - "$work" "$size_mb" "$gz_mb" <<'PY'
import sys
work, size_mb, gz_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
months = ["Jan","Feb","Mar","Apr","May","Jun","Jul","Aug","Sep","Oct","Nov"]
names = ["Mon","Tue","Wed","Thu","Fri","Sat","Sun"]

def dos_day(day, n_events=600):
    out = [f"----------  {names[day % 7]} {day % 28 + 1:02d} {months[day // 28 % 11]} 96, Quayside Mail 1.40\r\n"]
    for n in range(n_events):
        h, m, s = n // 25 % 24, n % 60, (n * 7) % 60
        sym = "+=#*:~-%$!?"[n % 11]
        if n % 50 == 7:
            out.append(f"= {h:02d}:{m:02d}:{s:02d}  CONNECT\n\r 14400/ARQ/V32BIS\r\n")
        else:
            out.append(f"{sym} {h:02d}:{m:02d}:{s:02d}  Sent 0000{n:04d}.PKT to 9:999/{n % 90}, {n * 13 % 9000} bytes\r\n")
    return "".join(out).encode("ascii")

def binkd_day(day_text, n_events=600):
    out = []
    for n in range(n_events):
        h, m, s = n // 25 % 24, n % 60, (n * 7) % 60
        pid = 1000 + n // 12
        if n % 12 == 0:
            out.append(f"\n  {day_text} {h:02d}:{m:02d}:{s:02d} [{pid}] BEGIN, binkd/1.1a-115/Linux -p binkd.cfg\n")
        mark = " +-!?"[n % 5]
        out.append(f"{mark} {day_text} {h:02d}:{m:02d}:{s:02d} [{pid}] sent: /var/spool/ftn/out/0000{n:04d}.pkt "
                   f"({n * 13 % 9000}, 2345.00 CPS, 2:9999/{n % 90}@fidonet)\n")
    return "".join(out).encode("ascii")

def binkd_text(day):
    return f"{day % 28 + 1:02d} {months[day // 28 % 11]}"

def write_log(path, target, make_day, last):
    written, day = 0, 0
    with open(path, "wb", buffering=1 << 20) as out:
        while written < target:
            body = make_day(day)
            out.write(body); written += len(body); day += 1
        out.write(last)

mb = 1024 * 1024
write_log(f"{work}/dos/FD.LOG", size_mb * mb, dos_day,
          b"----------  Sun 31 Dec 96, Quayside Mail 1.40\r\n" + dos_day(0)[47:])
write_log(f"{work}/binkd/binkd", size_mb * mb, lambda d: binkd_day(binkd_text(d)), binkd_day("31 Dec"))

# The set: five files of a fifth each, the newest ending with 31 Dec.
part, day = gz_mb * mb // 5, 0
for name in ["binkd.4", "binkd.3", "binkd.2", "binkd.1", "binkd"]:
    with open(f"{work}/set/{name}", "wb", buffering=1 << 20) as out:
        written = 0
        while written < part:
            body = binkd_day(binkd_text(day)); out.write(body); written += len(body); day += 1
        if name == "binkd":
            out.write(binkd_day("31 Dec"))
PY
for n in 2 3 4; do gzip -6 "$work/set/binkd.$n"; done
set_files=("$work/set/binkd.4.gz" "$work/set/binkd.3.gz" "$work/set/binkd.2.gz" "$work/set/binkd.1" "$work/set/binkd")
cat "$work"/dos/* "$work"/binkd/* "$work"/set/* >/dev/null  # every run reads from the page cache

once() {  # once <command...>: the seconds of one run
  local t0 t1
  # Not to /dev/null: GNU grep stops at the first match when its output goes nowhere.
  t0=$(date +%s.%N); "$@" >"$work/out"; t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
smaller() { if [ -z "$2" ] || [ "$(echo "$1 < $2" | bc -l)" = 1 ]; then echo "$1"; else echo "$2"; fi; }
best_of_3() {  # best_of_3 <command...>: the shortest of three runs, in seconds
  local best="" _
  for _ in 1 2 3; do best=$(smaller "$(once "$@")" "$best"); done
  echo "$best"
}
# turns <scan command> -- <yardstick command>: the best of five runs of each, the two taking turns,
# so a spell in which the shared machine is busier slows both rather than one. Sets scan_s, yard_s.
turns() {
  local scan_cmd=() _
  while [ "$1" != -- ]; do scan_cmd+=("$1"); shift; done
  shift
  scan_s="" yard_s=""
  for _ in 1 2 3 4 5; do
    yard_s=$(smaller "$(once "$@")" "$yard_s")
    scan_s=$(smaller "$(once "${scan_cmd[@]}")" "$scan_s")
  done
}
zcat_grep() { zcat -f "${set_files[@]}" | grep -c "31 Dec"; }
mb_of() { echo "$(cat "$@" | wc -c) / 1048576" | bc -l; }

ok=1
report() {  # report <name> <MB> <scan s> <yardstick name> <yardstick s>
  printf '%-28s %5.0f MB  scan %.2f s %6.0f MB/s   %-22s %.2f s %6.0f MB/s   scan at %.2fx\n' \
    "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)" "$4" "$5" "$(echo "$2 / $5" | bc -l)" "$(echo "$5 / $3" | bc -l)"
  if [ "$(echo "$3 > $5" | bc -l)" = 1 ]; then echo "FAIL: $1: the scan is slower than $4"; ok=0; fi
}
plain_case() {  # plain_case <name> <log>
  local lines_s mb
  lines_s=$(best_of_3 grep -c "" "$2")
  turns "$scan" "$2" 12-31-96 -- grep -c "31 Dec" "$2"
  mb=$(mb_of "$2")
  report "$1" "$mb" "$scan_s" "grep -c '31 Dec'" "$yard_s"
  printf '%-28s %5s     %-34s grep -c '"''"'          %.2f s %6.0f MB/s\n' "" "" "" "$lines_s" "$(echo "$mb / $lines_s" | bc -l)"
  "$scan" "$2" 12-31-96
}

plain_case "DOS mailer log" "$work/dos/FD.LOG"
plain_case "binkd log" "$work/binkd/binkd"
turns "$scan" "$work/set/binkd" 12-31-96 -- zcat_grep
set_mb=$(echo "$(zcat -f "${set_files[@]}" | wc -c) / 1048576" | bc -l)
report "binkd rotated, 3 of 5 gzip" "$set_mb" "$scan_s" "zcat -f | grep -c" "$yard_s"
"$scan" "$work/set/binkd" 12-31-96

rss_kb=0
for args in "$work/dos/FD.LOG" "$work/binkd/binkd" "$work/set/binkd"; do
  kb=$(/usr/bin/time -f %M "$scan" "$args" 12-31-96 2>&1 >/dev/null | tail -1)
  [ "$kb" -gt "$rss_kb" ] && rss_kb=$kb
done
printf 'peak RSS of the scans        %d KB\n' "$rss_kb"
if [ "$rss_kb" -ge 16384 ]; then echo "FAIL: peak memory 16 MB or more"; ok=0; fi
[ "$ok" = 1 ] && echo "PASS"
[ "$ok" = 1 ]
