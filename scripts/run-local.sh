#!/usr/bin/env bash
# Builds the door and runs it in local mode on the bundled example configuration and mail log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$(nproc)" --target tidmrk
cd examples
exec ../build/plain/src/viewer/tidmrk TIDMRK.CFG LOCAL "$@"
