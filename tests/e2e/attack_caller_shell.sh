#!/usr/bin/env bash
# The sysop's F5 from the door's console in tmux, the caller on an inherited descriptor
# (DOOR_COM1=fd:7,telnet): the shell runs, cannot reach the caller's socket, and starts with
# default signals (no "Broken pipe" from yes | head -1).
# Usage: attack_caller_shell.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux

for mode in shell-leak; do
  rm -rf "$work/$mode" && mkdir "$work/$mode"
  cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/$mode/"
  check "$mode" python3 "$root/tests/e2e/attack_calls.py" "$mode" "$tidmrk" "$work/$mode"
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
