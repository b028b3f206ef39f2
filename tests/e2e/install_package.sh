#!/usr/bin/env bash
# The door as an installed Linux tool: cmake --install into a scratch prefix, the installed
# tidmrk run by a sysop in tmux on the installed examples (a local call to its closing lines),
# both manual pages without warnings, the Debian package built with its contents checked and
# lintian without errors, and README's marked shell blocks run against the installed programs.
# Usage: install_package.sh <path-to-tidmrk> <repo-root>
set -euo pipefail
tidmrk=$(realpath "${1:?path to tidmrk}")
root=$(realpath "${2:?repo root}")
build=$(realpath "$(dirname "$tidmrk")/../..")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
skip_without_tmux

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
check "tidmrk installed" test -x "$prefix/bin/tidmrk"
check "tidmrk-watch installed" test -x "$prefix/bin/tidmrk-watch"
for page in tidmrk tidmrk-watch; do
  check "$page(1) installed" test -s "$prefix/share/man/man1/$page.1.gz"
  warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
  check "$page(1) reads without warnings" test -z "$warnings"
done
for file in README.md examples/TIDMRK.CFG examples/DOOR.SYS examples/FD.LOG; do
  check "share/doc/tidmrk/$file" test -s "$prefix/share/doc/tidmrk/$file"
done
check "--version" grep -q "^tidmrk (Tidemark Remote) 1.05$" <<<"$("$prefix/bin/tidmrk" --version)"
check "--help names the manual" grep -q "man tidmrk" <<<"$("$prefix/bin/tidmrk" --help)"

# A local call with the installed door on the installed examples, as a sysop would try it.
cp -r "$prefix/share/doc/tidmrk/examples" "$work/call"
sock="$work/tmux.sock"
tmux_conf="$work/tmux.conf"
printf 'set -g alternate-screen off\nset -g remain-on-exit on\n' >"$tmux_conf"
tmx new-session -d -x 80 -y 25 -s door "cd '$work/call' && TERM=xterm '$prefix/bin/tidmrk' TIDMRK.CFG LOCAL; echo \$? >'$work/rc'"
screen() { tmx capture-pane -p -t door; }
wait_for() {
  for _ in $(seq 100); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done
  echo "timed out waiting for: $1"; screen; return 1
}
wait_for "Please enter your full complete name"
tmx send-keys -t door "ann pike" Enter
wait_for "Do you want ANSI graphics"
tmx send-keys -t door "y" Enter
wait_for "===>"
tmx send-keys -t door "QUIT" Enter
wait_for_file "$work/rc"
check "the installed door ends its call with exit code 0" test "$(cat "$work/rc" 2>/dev/null)" = 0
check "its closing lines" grep -q "Returning you to" <<<"$(screen)"

# The Debian package, from the same build tree.
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/tidmrk_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/tidmrk ./usr/bin/tidmrk-watch ./usr/share/man/man1/tidmrk.1.gz \
            ./usr/share/man/man1/tidmrk-watch.1.gz ./usr/share/doc/tidmrk/examples/TIDMRK.CFG \
            ./usr/share/doc/tidmrk/copyright; do
  check "the package holds $path" grep -qxF "$path" <<<"$contents"
done
check "its dependencies come from the binaries" grep -q "libncursesw6" <<<"$(dpkg-deb -f "$deb" Depends)"
lintian_out=$(lintian "$deb" 2>&1 | grep -v "running with root privileges" || true)
check "lintian reports no errors" test -z "$(grep '^E:' <<<"$lintian_out")"

# README's shell blocks marked to run, against the installed programs, in a scratch directory.
mkdir -p "$work/readme"
python3 - "$root/README.md" >"$work/readme/blocks.sh" <<'PY'
import sys
lines = open(sys.argv[1]).read().split("\n")
out, i = [], 0
while i < len(lines):
    if lines[i].strip() == "<!-- run -->":
        i += 1
        while i < len(lines) and lines[i].strip() == "":
            i += 1
        while i < len(lines) and (lines[i].startswith("    ") or lines[i].strip() == ""):
            out.append(lines[i][4:])
            i += 1
        out.append("")
    i += 1
print("set -euo pipefail")
print("\n".join(out))
PY
check "README has marked blocks" test "$(grep -c '<!-- run -->' "$root/README.md")" -ge 1
# From the top of the repository, as a reader would type them there.
check "README's marked blocks run" env -C "$root" PATH="$prefix/bin:$PATH" \
  MANPATH="$prefix/share/man" bash "$work/readme/blocks.sh"

[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
