#!/usr/bin/env bash
# Two checks of the source tree's layout, each listing every fault it finds:
# - src/CODE-MAP has a line for every source file under src/ (a "name.*" line covers every file
#   of that name), and no line names a file that is not there;
# - a file includes only headers of its own folder and of the folders below it in the library
#   graph below, the one src/*/CMakeLists.txt links: a header of a folder above builds (every
#   library exports src/ as its include path) but turns the layers upside down; and no header
#   outside driver/ includes driver/driver.h.
# Usage: check_layout.sh [source-dir] (default: src/ of this repository). Exit status 1 on a fault.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src"

# Each folder and the folders its library links, directly or through another.
declare -A below=(
  [host]=""
  [link]="host"
  [driver]="link host"
  [dropfiles]="host"
  [terminal]="driver link dropfiles host"
  [door]="terminal driver link dropfiles host"
  [monitor]="host"
  [viewer]="door terminal driver link dropfiles monitor host"
  [watch]="monitor host"
)

faults=0
fault() {
  echo "$*"
  faults=$((faults + 1))
}

# --- the source map
mapfile -t sources < <(find . -mindepth 2 -type f \( -name '*.cpp' -o -name '*.h' \) | sed 's|^\./||' | sort)
declare -A listed=()  # file -> 1 once a map line covers it
folder=""
line_no=0
while IFS= read -r line; do
  line_no=$((line_no + 1))
  if [[ $line =~ ^([a-z0-9_]+)/[[:space:]] ]]; then
    folder=${BASH_REMATCH[1]}
    [ -d "$folder" ] || fault "CODE-MAP:$line_no: folder $folder/ is not in the tree"
  elif [[ $line =~ ^\ \ ([^[:space:]]+) ]] && [ -n "$folder" ]; then
    entry=${BASH_REMATCH[1]}
    matched=0
    for file in "${sources[@]}"; do
      name=${file#"$folder"/}
      [ "$name" != "$file" ] || continue
      if [ "$name" = "$entry" ] || { [[ $entry == *.\* ]] && [[ $name == "${entry%.\*}".* ]]; }; then
        listed[$file]=1
        matched=1
      fi
    done
    ((matched)) || fault "CODE-MAP:$line_no: $folder/$entry names no file in the tree"
  fi
done <CODE-MAP
for file in "${sources[@]}"; do
  [ -n "${listed[$file]:-}" ] || fault "$file: no line in CODE-MAP"
done

# --- the include direction
for file in "${sources[@]}"; do
  own=${file%%/*}
  if [ -z "${below[$own]+set}" ]; then
    fault "$file: folder $own/ is not in the library graph of scripts/check_layout.sh"
    continue
  fi
  while IFS=: read -r at included; do
    [[ $included == */* ]] || continue  # a header beside the file
    folder=${included%%/*}
    [ "$folder" = "$own" ] && continue
    # The layers above see the driver through its operations and a forward declaration: only
    # the code that makes a Driver (a .cpp) needs its insides.
    if [ "$included" = driver/driver.h ] && [[ $file == *.h ]]; then
      fault "$file:$at: a header above driver/ includes driver/driver.h (declare struct Driver; instead)"
      continue
    fi
    [[ " ${below[$own]} " == *" $folder "* ]] && continue
    fault "$file:$at: includes \"$included\", a header of $folder/, which is not below $own/" \
      "(${own}/ may include ${below[$own]:-only its own headers})"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/')
done

if ((faults)); then
  echo "layout: $faults fault(s)"
  exit 1
fi
echo "layout: ${#sources[@]} files, each in CODE-MAP; every include points down"
