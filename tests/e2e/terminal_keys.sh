#!/usr/bin/env bash
# A caller on a Linux terminal (terminal_keys_calls.py): inetutils telnet in tmux on a socket the
# door is the first to speak telnet on. Character mode is offered and kept: keys go out one at a
# time, answers show once, DEL erases, arrow keys change nothing, a page turn clears the screen,
# an LF ends an answer; CHARMODE=OFF leaves telnet in line mode.
# Usage: terminal_keys.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux
if ! command -v telnet >/dev/null 2>&1; then
  echo "SKIP: telnet is not installed"
  exit 0
fi
for mode in charmode linemode; do
  rm -rf "$work/$mode" && mkdir "$work/$mode"
  cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/$mode/"
  check "$mode" python3 "$root/tests/e2e/terminal_keys_calls.py" "$mode" "$tidmrk" "$work/$mode"
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
