#!/usr/bin/env bash
# The short forms of the whole-program fault tests: the fault soak (soak.py), the floods
# (floods.py) and the mail logs (logs.py), each on the built door. Known, reported faults are
# expected to fail there and do not count; anything else failing makes the exit status 1.
# Usage: short.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
here=$(dirname "${BASH_SOURCE[0]}")

failures=0
for script in soak.py floods.py logs.py; do
  echo "== $script --short"
  if timeout 600 python3 "$here/$script" "$tidmrk" "$root" --short; then
    echo "ok: $script"
  else
    echo "FAIL: $script"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
