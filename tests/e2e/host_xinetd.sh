#!/usr/bin/env bash
# A whole call under a real host started here on a free loopback port and stopped again:
# xinetd runs the door with STDIO TELNET; inetutils telnet in tmux is the caller (host_calls.py xinetd).
# Usage: host_xinetd.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux
cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/"
check "xinetd" python3 "$root/tests/e2e/host_calls.py" xinetd "$tidmrk" "$work"
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
