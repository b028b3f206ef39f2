#!/usr/bin/env bash
# The caller hangs up in the middle of the activity list: the door must notice the lost carrier,
# write DOOR.SYS back, end with code 0 and not hang.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
example_call hangup "${1:?path to tidmrk}" "${2:?repo root}"
