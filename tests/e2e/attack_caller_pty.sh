#!/usr/bin/env bash
# socat's pty host runs the door with the caller's line named /dev/tty, or DOOR32.SYS handing it
# descriptor 0 or 1: the caller's F5 and F8 stay the caller's keys, nothing of the console reaches
# the caller; beside them the sound set-up (STDIO) runs a whole call.
# Usage: attack_caller_pty.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux
if ! command -v socat >/dev/null 2>&1; then
  echo "SKIP: socat is not installed"
  exit 0
fi

for mode in socat-tty socat-tty-login door32-fd0 door32-fd1 socat-stdio; do
  rm -rf "$work/$mode" && mkdir "$work/$mode"
  cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/$mode/"
  check "$mode" python3 "$root/tests/e2e/attack_calls.py" "$mode" "$tidmrk" "$work/$mode"
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
