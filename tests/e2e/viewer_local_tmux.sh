#!/usr/bin/env bash
# The door run by the sysop in local mode on the bundled example, as the README says:
#   cd examples && tidmrk TIDMRK.CFG LOCAL
# inside tmux at 80x25, driven by send-keys: the local login, the date prompt, two screens of the
# example mail log, E to end. Checks the credits, the activity lines, the status line, exit code 0
# and the terminal's settings as they were before.
# Usage: viewer_local_tmux.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

skip_without_tmux

sock="$work/tmux.sock"
# The screen stays as the door left it after the program ends.
tmux_conf="$work/tmux.conf"
printf 'set -g alternate-screen off\n' >"$tmux_conf"
screen() { tmx capture-pane -p -t door; }
wait_for() {  # wait_for <text>: up to 10 s for the text to be on the screen
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "timed out waiting for: $1"
  screen
  return 1
}
row() { screen | sed -n "$1p"; }
wait_row() {  # wait_row <row> <text>: up to 10 s for the row to read exactly so
  for _ in $(seq 100); do
    [ "$(row "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  echo "timed out waiting for row $1: $2"
  screen
  return 1
}

tmx new-session -d -x 80 -y 25 -s door \
  "cd '$root/examples' && stty -g >'$work/stty.before' && TERM=xterm '$tidmrk' TIDMRK.CFG LOCAL;
   echo \$? >'$work/rc'; stty -g >'$work/stty.after'; sleep 60"

wait_for "Please enter your full complete name"
tmx send-keys -t door "ann pike" Enter
wait_for "Do you want ANSI graphics"
tmx send-keys -t door "y" Enter
wait_for "===>"

today=$(date +%m-%d-%Y)
check "credits rule, centred" grep -q "^                         ───────────────────────────$" <<<"$(row 3)"
check "credits product line" grep -q "^ *Tidemark Remote  Version 1.05$" <<<"$(row 4)"
check "credits end with the rule" test "$(row 9)" = "$(row 3)"
check "date question centred" test "$(row 11)" = "                             Enter Beginning Date"
check "today as the default" grep -q "^                             \[Enter\] = $today$" <<<"$(row 12)"
check "status line: caller's name" grep -q "ANN PIKE" <<<"$(row 24)"
check "status line: the program and its version" grep -q "TIDMRK.EXE 1.05" <<<"$(row 25)"

tmx send-keys -t door "01-15-96" Enter
wait_for "to continue."
first=$(screen | head -23)
check "the day banner first" test "$(row 1)" = "----------  Mon 15 Jan 96, Quayside Mail 1.40"
check "connect line split: the first half" test "$(row 6)" = "= 02:22:35  CONNECT"
check "connect line split: the result on its own line" test "$(row 7)" = "14400/ARQ/V32BIS"
check "21 entries, an empty line, the short prompt" test "$(row 22)$(row 23)" = "Press [Enter] to continue."
check "status line still there" grep -q "TIDMRK.EXE 1.05" <<<"$(row 25)"

tmx send-keys -t door Enter
wait_for "previous screen"
check "second screen differs from the first" test "$(screen | head -23)" != "$first"
check "78 characters of a long line" test "$(screen | grep '^# 12:00:00  Event 3' | head -1 | wc -c)" -eq 79
check "long prompt on row 23" grep -q "^Press \[B\] for previous screen, \[E\] to end, or \[Enter\] to continue. =>" <<<"$(row 23)"

tmx send-keys -t door "B" Enter
wait_row 23 "Press [Enter] to continue."
check "B goes back to the first screen" test "$(screen | head -23)" = "$first"

tmx send-keys -t door "e" Enter
wait_for_file "$work/rc"
check "the program ended" test -s "$work/rc"
check "exit code 0" test "$(cat "$work/rc" 2>/dev/null)" = 0
wait_for_file "$work/stty.after" 20
check "terminal settings as before" test "$(cat "$work/stty.before")" = "$(cat "$work/stty.after" 2>/dev/null)"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; last screen:"
  screen
  exit 1
fi
echo "all checks passed"
