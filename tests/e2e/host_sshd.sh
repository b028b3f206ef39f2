#!/usr/bin/env bash
# A whole call under a real host started here on a free loopback port and stopped again:
# sshd runs the door as its ForceCommand with STDIO; ssh with a throwaway key is the caller (host_calls.py sshd).
# Usage: host_sshd.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux
cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/"
check "sshd" python3 "$root/tests/e2e/host_calls.py" sshd "$tidmrk" "$work"
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
