#!/usr/bin/env bash
# A mail log that takes far longer to read than any call (a sparse file of hundreds of gigabytes):
# the door in its scan still ends the call on SIGTERM, on SIGHUP and when the caller hangs up;
# a log that is a device (/dev/zero) is refused at once as an unreadable log.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
tidmrk="${1:?path to tidmrk}"
root="${2:?repo root}"
cp "$root/examples/DOOR.SYS" "$work/"
truncate -s 256G "$work/huge.log"
python3 "$root/tests/e2e/log_signals.py" "$tidmrk" "$work"
