#!/usr/bin/env bash
# A remote call from start to end for each of the other drop files (PCBOARD.SYS 14.x and 12.x,
# CALLINFO.BBS, DORINFO1.DEF): the door started as a BBS starts it, the caller on a
# pseudo-terminal, and the drop file handed back byte for byte as the BBS expects it. Only the
# minutes left may follow the clock (see formats_calls.py). Then the same files after the sysop's
# switch keys, a 7-bit plain caller, a locked rate and a hang-up, and two DORINFO files laid out
# as BBS software in the wild writes them (tests/data/e2e).
set -euo pipefail
tidmrk=$1
root=$2
status=0
for call in pcb14 pcb12 callinfo dorinfo pcb14-sysop pcb12-sysop pcb14-seven-bit \
    dorinfo-locked callinfo-hangup dorinfo-found-38400 dorinfo-found-no-last-name; do
  work=$(mktemp -d)
  cp "$root/examples/FD.LOG" "$work/"
  python3 "$root/tests/e2e/formats_calls.py" "$call" "$tidmrk" "$work" || status=1
  rm -rf "$work"
done
exit $status
