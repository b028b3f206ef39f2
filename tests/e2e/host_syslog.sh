#!/usr/bin/env bash
# The system log's lines, without a log daemon: a call that cannot start, one ended by the
# caller and one hung up, each read from the test's own /dev/log under unshare --mount
# (syslog_calls.py). Needs root for the private mount namespace, as CI runs.
# Usage: host_syslog.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
if ! unshare --mount true 2>/dev/null; then
  echo "SKIP: no private mount namespace here (not root?)"
  exit 0
fi
cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/"
check "system log" python3 "$root/tests/e2e/syslog_calls.py" "$tidmrk" "$work"
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
