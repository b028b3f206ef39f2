#!/usr/bin/env bash
# A remote call from start to end with the built door: DOOR.SYS in a work directory, COM1 on a
# pseudo-terminal whose other side plays the caller (date, a page on, a page back, end).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
example_call remote "${1:?path to tidmrk}" "${2:?repo root}"
