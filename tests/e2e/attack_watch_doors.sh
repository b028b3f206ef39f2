#!/usr/bin/env bash
# What a root tidmrk-watch trusts (attack_watch.py): impostors of uid 65534 refused, that user's
# door watched only where root points, no unasked shell, no escape sequence from a door reaching
# the terminal; a watcher of the door's own user still attaches.
# Usage: attack_watch_doors.sh <path-to-tidmrk> <repo-root>   (TIDMRK_WATCH: the watcher program)
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
watch=$(realpath "${TIDMRK_WATCH:-$(dirname "$tidmrk")/../watch/tidmrk-watch}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: a root watcher and another user's doors need root"
  exit 0
fi
chmod 0711 "$work"

for mode in impostor-default impostor-own-dir pointed own-user list; do
  rm -rf "$work/$mode" && mkdir "$work/$mode" && chmod 0711 "$work/$mode"
  cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/$mode/"
  export TIDMRK_MONITOR_DIR="$work/$mode/monitor"
  check "$mode" python3 "$root/tests/e2e/attack_watch.py" "$mode" "$tidmrk" "$watch" "$work/$mode"
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
