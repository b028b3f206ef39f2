#!/usr/bin/env bash
# The door's files against another local user (uid 65534) and against files that are not files
# (attack_files.py): another user's links are never written through, the door user's own are.
# Usage: attack_files_users.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: another user's files need root to set up"
  exit 0
fi
chmod 0711 "$work"  # uid 65534 must reach the shared directories below it

for mode in ${ATTACK_MODES:-screen-link screen-own-link drop-swap drop-own-link not-files emfile}; do
  rm -rf "$work/$mode" && mkdir "$work/$mode" && chmod 0711 "$work/$mode"
  cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/$mode/"
  export TIDMRK_MONITOR_DIR="$work/$mode/monitor"
  check "$mode" python3 "$root/tests/e2e/attack_files.py" "$mode" "$tidmrk" "$work/$mode"
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
