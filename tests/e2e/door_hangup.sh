#!/usr/bin/env bash
# The caller hangs up in the middle of the activity list: the door must notice the lost carrier,
# write DOOR.SYS back, end with code 0 and not hang.
set -euo pipefail
tidmrk=$1
root=$2
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
copy_example "$root"
python3 "$root/tests/e2e/bbs_caller.py" hangup "$tidmrk" "$work"
