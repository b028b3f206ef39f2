# What the end-to-end scripts share; sourced by them, never run on its own.
# Sourcing it makes $work, a fresh directory removed when the script ends, together with any tmux
# server the script started on $sock.

work=$(mktemp -d)
# Doors started here listen for watchers in a directory of their own.
export TIDMRK_MONITOR_DIR="$work/monitor"
sock=""
tmux_conf=/dev/null
cleanup() { tmx kill-server >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

# tmux on the script's own server ($sock, configured by $tmux_conf); fails while there is none.
tmx() { [ -n "$sock" ] && tmux -S "$sock" -f "$tmux_conf" "$@"; }

# Ends the script with 0 (a skip) where tmux is not installed.
skip_without_tmux() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 0
  fi
}

failures=0
check() {  # check <description> <command...>
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

# Up to <tenths> tenths of a second (10 s if not given) for a file to have something in it.
# Returns 0 either way: the checks that follow say what was missing.
wait_for_file() {  # wait_for_file <file> [tenths]
  for _ in $(seq "${2:-100}"); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 0
}

# A call to the built door on a copy of the bundled example (drop file, mail log, configuration)
# in $work, the caller's side played by bbs_caller.py in the given mode.
example_call() {  # example_call <mode> <path-to-tidmrk> <repo-root>
  cp "$3/examples/DOOR.SYS" "$3/examples/FD.LOG" "$3/examples/TIDMRK.CFG" "$work/"
  python3 "$3/tests/e2e/bbs_caller.py" "$1" "$2" "$work"
}
