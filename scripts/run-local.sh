#!/usr/bin/env bash
# Builds the door and runs it in local mode on the bundled example configuration and mail log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$(nproc)" --target tidmrk
cd examples
# The bundled log is a DOS mailer's from 15 to 19 January 1996: today's date finds nothing in it.
echo "The example mail log holds 15 to 19 January 1996: answer 01-15-96 at the date prompt."
# The door's console takes the whole terminal: give the sysop time to read that first.
if [ -t 0 ]; then read -r -p "Press Enter to start the door. " _; fi
exec ../build/plain/src/viewer/tidmrk TIDMRK.CFG LOCAL "$@"
