#!/usr/bin/env bash
# inetutils telnetd -E runs a wrapper that starts the door for a COM1 caller without STDIO:
# the telnet terminal is a network login's, so it gets no console and its F5 no shell, and is told
# why; with LOGINCONSOLE it is the console again and its F5 gives the shell.
# Usage: attack_caller_telnetd.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux
if ! command -v /usr/sbin/telnetd >/dev/null 2>&1; then
  echo "SKIP: /usr/sbin/telnetd is not installed"
  exit 0
fi

for mode in telnetd telnetd-login; do
  rm -rf "$work/$mode" && mkdir "$work/$mode"
  cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/$mode/"
  check "$mode" python3 "$root/tests/e2e/attack_calls.py" "$mode" "$tidmrk" "$work/$mode"
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
