#!/usr/bin/env bash
# A remote call from start to end with the built door: DOOR.SYS in a work directory, COM1 on a
# pseudo-terminal whose other side plays the caller (date, a page on, a page back, end).
set -euo pipefail
tidmrk=$1
root=$2
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
copy_example "$root"
python3 "$root/tests/e2e/bbs_caller.py" remote "$tidmrk" "$work"
