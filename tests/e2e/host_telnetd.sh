#!/usr/bin/env bash
# A whole call under a real host started here on a free loopback port and stopped again:
# inetutils-telnetd -E runs the door with STDIO on its pseudo-terminal; inetutils telnet is the caller (host_calls.py telnetd).
# Usage: host_telnetd.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux
cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/"
check "telnetd" python3 "$root/tests/e2e/host_calls.py" telnetd "$tidmrk" "$work"
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
