#!/usr/bin/env bash
# A headless door (STDIO under socat) watched with tidmrk-watch in tmux (watch_calls.py): the
# console and its keys from another terminal, a watcher of another user refused, and watchers
# that are killed or stopped while the caller pages on.
# Usage: watch_tmux.sh <path-to-tidmrk> <repo-root>   (TIDMRK_WATCH: the watcher program)
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
watch=$(realpath "${TIDMRK_WATCH:-$(dirname "$tidmrk")/../watch/tidmrk-watch}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux

for mode in console stranger protocol stalled; do
  rm -rf "$work/$mode" && mkdir "$work/$mode"
  cp "$root/examples/DOOR.SYS" "$root/examples/FD.LOG" "$root/examples/TIDMRK.CFG" "$work/$mode/"
  export TIDMRK_MONITOR_DIR="$work/$mode/monitor"
  check "$mode" python3 "$root/tests/e2e/watch_calls.py" "$mode" "$tidmrk" "$watch" "$work/$mode"
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
