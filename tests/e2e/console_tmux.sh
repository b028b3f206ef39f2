#!/usr/bin/env bash
# The windows on a real terminal: a small program draws coloured text and box characters
# through the windows and the curses console inside tmux, and the screen tmux holds is checked.
# Run without a terminal, the same program draws nothing and ends with 0.
# Usage: console_tmux.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=${1:?path to tidmrk}
demo=${TIDMRK_CONSOLE_DEMO:-$(dirname "$tidmrk")/../../tests/console_demo}
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

skip_without_tmux
[ -x "$demo" ] || { echo "FAIL: console demo not built at $demo"; exit 1; }

# Each run gets a server of its own: a new session on a server still shutting down can fail.
runs=0
new_server() {
  tmx kill-server >/dev/null 2>&1 || true
  runs=$((runs + 1))
  sock="$work/tmux-$runs.sock"
  rm -f "$work/rc"
}

# The command interpreter the program runs for "s": says so, waits for Enter.
printf '#!/bin/sh\nclear\necho "in the shell"\nread line\n' >"$work/shell.sh"
chmod +x "$work/shell.sh"

# Without a terminal: nothing on stdout, exit code 0.
rc=0
TERM=xterm "$demo" >"$work/plain.out" 2>"$work/plain.err" </dev/null || rc=$?
check "without a terminal the program ends with 0" test "$rc" -eq 0
check "without a terminal nothing is drawn" test ! -s "$work/plain.out"

# Under tmux, once for each kind of terminal the console meets: 8 colours and 256 colours.
run_in_tmux() {  # run_in_tmux <TERM inside tmux>
  local term=$1 screen colours row cursor
  new_server
  tmx new-session -d -x 80 -y 25 -s demo \
    "TERM=$term LANG= LC_ALL= COMSPEC='$work/shell.sh' '$demo'; echo \$? > '$work/rc'; sleep 60"
  for _ in $(seq 100); do
    tmx capture-pane -p -t demo 2>/dev/null | grep -q "status line ready" && break
    sleep 0.1
  done
  screen=$(tmx capture-pane -p -t demo)
  colours=$(tmx capture-pane -p -e -t demo)
  printf '%s\n' "$screen" >"$work/screen-$term.txt"
  printf '%s\n' "$colours" >"$work/colours-$term.txt"

  check "$term: text in window 1 row 1" grep -q "^Tidemark console check" <<<"$screen"
  check "$term: code 218, 196 and 191 as box characters" grep -q "^┌────────────────────┐" <<<"$screen"
  check "$term: code 179 as a box side" grep -q "^│ ANSI red green     │" <<<"$screen"
  check "$term: bottom corners 192 and 217" grep -q "^└────────────────────┘" <<<"$screen"
  row=$(sed -n 24p <<<"$screen")
  check "$term: window 2 on screen row 24" grep -q "^status line ready" <<<"$row"
  # Colours as SGR codes just before each text: 1Eh is bright yellow (bold 33, or 93) on blue (44).
  check "$term: bright yellow on blue" has_codes "$colours" "Tidemark" '(;1;(.*;)?33;|;93;)' ';44;'
  check "$term: ESC[1;31m bright red" has_codes "$colours" "ANSI red" '(;1;(.*;)?31;|;91;)'
  check "$term: ESC[32;44m green on blue" has_codes "$colours" "green" ';32;' ';44;'
  check "$term: status line black on light grey" has_codes "$colours" "status line" ';30;' ';47;'
  check "$term: blinking light red" has_codes "$colours" "blinking" ';5;' '(;1;(.*;)?31;|;91;)'
  cursor=$(tmx display-message -p -t demo '#{cursor_y},#{cursor_x}')
  check "$term: hardware cursor where window 1 put it (row 8, column 5)" test "$cursor" = "7,4"

  # Keys decoded into PC codes, shown by the program; Alt-X ends it with 0.
  tmx send-keys -t demo F1
  wait_for "key 0;59" || true
  check "$term: F1 reads as 0;59" grep -q "^key 0;59" <<<"$(tmx capture-pane -p -t demo)"
  tmx send-keys -t demo Up
  wait_for "key 0;72" || true
  check "$term: Up reads as 0;72" grep -q "^key 0;72" <<<"$(tmx capture-pane -p -t demo)"
  # The shell gets the terminal to itself, and the windows come back after it.
  tmx send-keys -t demo s
  wait_for "in the shell" || true
  screen=$(tmx capture-pane -p -t demo)
  check "$term: the shell has the terminal" grep -q "^in the shell" <<<"$screen"
  check "$term: the windows are gone meanwhile" test -z "$(grep "status line ready" <<<"$screen")"
  tmx send-keys -t demo Enter
  wait_for "status line ready" || true
  screen=$(tmx capture-pane -p -t demo)
  check "$term: the windows are back after the shell" grep -q "^Tidemark console check" <<<"$screen"
  check "$term: nothing of the shell is left" test -z "$(grep "in the shell" <<<"$screen")"

  tmx send-keys -t demo M-x
  wait_for_file "$work/rc"
  check "$term: Alt-X ends the program with 0" test "$(cat "$work/rc" 2>/dev/null)" = 0
  screen=$(tmx capture-pane -p -t demo)
  check "$term: the last screen stays on the terminal" grep -q "^Tidemark console check" <<<"$screen"
  check "$term: ... down to its last row" grep -q "^status line ready" <<<"$screen"
}

# The SGR codes written directly before text, as ";1;33;44;".
codes_before() {  # codes_before <capture> <text>
  local run
  run=$(grep -oE $'(\e\\[[0-9;]*m)+'"$2" <<<"$1" | head -n 1) || true
  run=${run%"$2"}
  printf ';%s;' "$(sed -E $'s/\e\\[//g; s/m/;/g; s/;+$//' <<<"$run")"
}
has_codes() {  # has_codes <capture> <text> <pattern>...
  local codes capture=$1 text=$2; shift 2
  codes=$(codes_before "$capture" "$text")
  for pattern in "$@"; do grep -qE "$pattern" <<<"$codes" || { echo "  codes before '$text': $codes"; return 1; }; done
}

wait_for() {
  for _ in $(seq 50); do
    tmx capture-pane -p -t demo | grep -q "$1" && return 0
    sleep 0.1
  done
  return 1
}

# A terminal smaller than 80 x 25 shows the part that fits and the program carries on.
run_small() {
  local screen
  new_server
  tmx new-session -d -x 20 -y 10 -s demo "TERM=screen '$demo'; echo \$? > '$work/rc'; sleep 60"
  wait_for "Tidemark" || true
  screen=$(tmx capture-pane -p -t demo)
  printf '%s\n' "$screen" >"$work/screen-small.txt"
  check "20x10: row 1 cut at the terminal's edge" grep -qx "Tidemark console che" <<<"$screen"
  check "20x10: rows beyond the terminal are not shown" test "$(wc -l <<<"$screen")" -le 10
  tmx send-keys -t demo M-x
  wait_for_file "$work/rc"
  check "20x10: Alt-X still ends the program with 0" test "$(cat "$work/rc" 2>/dev/null)" = 0
}

# A terminal on stdin but no TERM: nothing drawn, keys read as raw bytes without echo, and the
# terminal's settings put back at the end.
run_without_term() {
  local screen
  new_server
  tmx new-session -d -x 80 -y 25 -s demo \
    "env -u TERM '$demo' 2>'$work/keys.txt'; echo \$? > '$work/rc'; stty -a > '$work/stty.txt'; sleep 60"
  for _ in $(seq 50); do grep -q "ready" "$work/keys.txt" 2>/dev/null && break; sleep 0.1; done
  tmx send-keys -t demo a
  for _ in $(seq 50); do grep -q "key 97" "$work/keys.txt" 2>/dev/null && break; sleep 0.1; done
  screen=$(tmx capture-pane -p -t demo)
  check "no TERM: nothing drawn" test -z "$(grep "[^[:space:]]" <<<"$screen")"
  check "no TERM: a key read as its byte" grep -qx "key 97" "$work/keys.txt"
  tmx send-keys -t demo BSpace
  for _ in $(seq 50); do grep -q "key 8" "$work/keys.txt" 2>/dev/null && break; sleep 0.1; done
  check "no TERM: the Backspace key reads as 8" grep -qx "key 8" "$work/keys.txt"
  tmx send-keys -t demo q
  wait_for_file "$work/stty.txt"
  check "no TERM: q ends the program with 0" test "$(cat "$work/rc" 2>/dev/null)" = 0
  check "no TERM: echo put back" grep -qE '(^| )echo( |$)' "$work/stty.txt"
  check "no TERM: line editing put back" grep -qE '(^| )icanon( |$)' "$work/stty.txt"
}

run_in_tmux screen
run_small
run_without_term
if infocmp tmux-256color >/dev/null 2>&1; then run_in_tmux tmux-256color
elif infocmp xterm-256color >/dev/null 2>&1; then run_in_tmux xterm-256color; fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; screens kept in:"
  for f in "$work"/*.txt; do echo "== $f"; cat -v "$f"; done
  exit 1
fi
echo "all console checks passed"
