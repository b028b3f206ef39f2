#!/usr/bin/env bash
# The door on binkd's own log, rotated as Debian rotates it: two binkd nodes on loopback exchange
# files on several days (faketime sets their clock; one day also has a call that fails), logrotate
# rotates the log between days with Debian's settings for binkd, and a remote caller on a
# pseudo-terminal pages through it (binkd_calls.py).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
tidmrk="${1:?path to tidmrk}"
root="${2:?repo root}"
for tool in binkd faketime logrotate; do
  command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || { echo "SKIP: $tool is not installed"; exit 0; }
done
PATH="$PATH:/usr/sbin"

logs="$work/log"
mkdir -p "$logs"
read -r port_a port_b port_dead < <(python3 - <<'PY'
import socket
socks = [socket.socket() for _ in range(3)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))
PY
)

node_config() {  # node_config <name> <node> <own port> <peer node> <peer port>
  mkdir -p "$work/$1/out" "$work/$1/in" "$work/$1/tmp"
  cat >"$work/$1.cfg" <<CFG
domain fidonet $work/$1/out 2
address 2:9999/$2@fidonet
sysname "Node $1"
sysop "Sysop $1"
location "Loopback"
nodeinfo 115200,TCP,BINKP
iport $3
oport $5
log $logs/binkd
loglevel 4
conlog 0
inbound $work/$1/in
inbound-nonsecure $work/$1/in
temp-inbound $work/$1/tmp
node 2:9999/$4@fidonet 127.0.0.1:$5 -
node 2:9999/3@fidonet 127.0.0.1:$port_dead -
CFG
}
node_config a 1 "$port_a" 2 "$port_b"
node_config b 2 "$port_b" 1 "$port_a"

cat >"$work/logrotate.conf" <<CFG
$logs/binkd {
	rotate 4
	weekly
	delaycompress
	compress
	nocreate
	missingok
	notifempty
}
CFG

# One day of mail: node b serves, node a sends it a file; on a day given "fail", a also calls
# node 3, where nobody listens.
mail_day() {  # mail_day <yyyy-mm-dd> [fail]
  local day=$1 server listening
  # The server says in the log when it listens; a probe connection would be a session of its own.
  listening=$(listens)
  # A session of its own, so the TERM reaches binkd and not only faketime in front of it.
  setsid faketime "$day 08:00:00" binkd -s "$work/b.cfg" >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 250); do
    [ "$(listens)" -gt "$listening" ] && break
    sleep 0.02
  done
  echo "packet of $day" >"$work/packet-$day.pkt"
  printf '^%s\n' "$work/packet-$day.pkt" >"$work/a/out/270f0002.flo"
  faketime "$day 08:00:05" timeout 20 binkd -p -P 2:9999/2 "$work/a.cfg" >/dev/null 2>&1
  if [ "${2:-}" = fail ]; then faketime "$day 09:30:00" timeout 20 binkd -p -P 2:9999/3 "$work/a.cfg" >/dev/null 2>&1; fi
  kill -TERM -- "-$server" 2>/dev/null || true
  wait "$server" || true
}
listens() { cat "$logs/binkd" 2>/dev/null | grep -c "servmgr listen on" || true; }
rotate() { logrotate -f -s "$work/logrotate.state" "$work/logrotate.conf"; }

# Sessions on 1, 2, 3, 5 and 7 December; none on the 4th.
mail_day 2026-12-01; rotate
mail_day 2026-12-02 fail; rotate
mail_day 2026-12-03; rotate
mail_day 2026-12-05; rotate
mail_day 2026-12-07
ls "$logs" | tr "\n" " "; echo

printf 'DOOR.SYS\r\nHarbour Light BBS\r\nRobin\r\nTidewell\r\n%s\r\n' "$logs/binkd" >"$work/TIDMRK.CFG"
cp "$root/examples/DOOR.SYS" "$work/"
python3 "$root/tests/e2e/binkd_calls.py" "$tidmrk" "$work" "$logs/binkd"
