#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the door need, when any is missing.
set -euo pipefail
packages=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev libtelnet-dev
          pkg-config tmux python3 socat inetutils-telnet man-db dpkg-dev lintian
          clang libclang-rt-dev   # the fuzz targets: clang, libFuzzer and clang's sanitizer runtimes
          clang-format clang-tidy # the lint stage
          zlib1g-dev              # rotated mail logs compressed by logrotate
          binkd faketime logrotate                          # real mail logs for the end-to-end tests
          xinetd systemd inetutils-telnetd openssh-server openssh-client  # the hosts callers meet
          picocom tio netcat-openbsd util-linux)            # the callers' programs; setpriv
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
