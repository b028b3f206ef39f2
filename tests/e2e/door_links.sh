#!/usr/bin/env bash
# The door on the links of Linux BBS packages, with real peers (links_calls.py): a socket it
# connects back to, UTF-8, standard I/O under socat with a telnet client, a DOOR32.SYS telnet
# socket from a small BBS host, a hang-up there, and a call that cannot start on standard I/O.
# Usage: door_links.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux
for mode in connect utf8 stdio-socat door32 door32-hangup stdio-failure; do
  rm -rf "$work/$mode" && mkdir "$work/$mode"
  cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/$mode/"
  check "$mode" python3 "$root/tests/e2e/links_calls.py" "$mode" "$tidmrk" "$work/$mode"
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
