#!/usr/bin/env bash
# The sysop's chat (F10) and shell (F5) in a remote call: the door's console in tmux, the caller
# on a pseudo-terminal (sysop_calls.py); NOSHELL; a hang-up while the sysop is in the shell.
# Usage: sysop_tmux.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux

for mode in chat-shell noshell shell-hangup; do
  rm -rf "$work/$mode" && mkdir "$work/$mode"
  cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/$mode/"
  check "$mode" python3 "$root/tests/e2e/sysop_calls.py" "$mode" "$tidmrk" "$work/$mode"
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
