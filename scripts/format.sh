#!/usr/bin/env bash
# Formats every C++ source and header under src/, tests/ and bench/ in place with the
# repository's .clang-format (clang-format 14, from scripts/deps.sh).
#   scripts/format.sh           format the tree
#   scripts/format.sh --check   change nothing: list the files that formatting would change, and
#                               fail if there is one (the lint stage of scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
if ! version=$(clang-format --version 2>/dev/null); then
  echo "clang-format is not installed (scripts/deps.sh installs it)" >&2
  exit 2
fi
# Each clang-format release lays some code out differently: the tree is kept as 14 formats it.
[[ $version == *" version 14."* ]] || echo "warning: the tree is formatted with clang-format 14, not: $version" >&2
mapfile -t sources < <(find src tests bench \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
if [ "${1:-}" = --check ]; then
  # One clang-format a file, so that each file that would change is named once.
  check_each='for f; do clang-format --dry-run --Werror "$f" 2>/dev/null || echo "$f"; done'
  mapfile -t unformatted < <(printf '%s\0' "${sources[@]}" |
    xargs -0 -n 16 -P "$(nproc)" sh -c "$check_each" sh | sort)
  if ((${#unformatted[@]})); then
    printf '  %s\n' "${unformatted[@]}"
    echo "clang-format: ${#unformatted[@]} of ${#sources[@]} files would change (scripts/format.sh formats)"
    exit 1
  fi
  echo "clang-format: ${#sources[@]} files as formatted"
  exit 0
fi
clang-format -i "${sources[@]}"
echo "formatted ${#sources[@]} files"
