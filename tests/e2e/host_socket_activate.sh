#!/usr/bin/env bash
# A whole call under a real host started here on a free loopback port and stopped again:
# systemd-socket-activate --accept runs the door with SOCKET=3; inetutils telnet, nc and a scripted code page 437 client are the callers (host_calls.py socket-activate).
# Usage: host_socket_activate.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux
cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/"
check "socket-activate" python3 "$root/tests/e2e/host_calls.py" socket-activate "$tidmrk" "$work"
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
