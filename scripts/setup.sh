#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages a build needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [--target NAME]... [preset...]   (default: dev; targets: the preset's)
# The presets "run" and "release" build the programs alone and need only the packages to compile
# and start them; every other preset builds the tests too and gets the developers' tools.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=()
presets=()
while (($#)); do
  case "$1" in
    --target) targets+=(--target "$2"); shift 2 ;;
    *) presets+=("$1"); shift ;;
  esac
done
((${#presets[@]})) || presets=(dev)

# To compile and start the programs, on X11 or Wayland.
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-wayland libgl-dev libieee1284-3-dev fonts-ipafont-gothic fontconfig
)
programs_only=1
for preset in "${presets[@]}"; do
  case "$preset" in run | release) ;; *) programs_only=0 ;; esac
done
if ((!programs_only)); then
  packages+=(
    # Tests, benchmarks and the fuzz configuration.
    clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
    # Window tests in a real X session and on a headless Wayland compositor.
    xvfb xauth x11-utils xdotool openbox imagemagick weston
    # The installed layout and the Debian package: desktop entries, CPack's DEB, lintian.
    desktop-file-utils dpkg-dev file lintian
    # The hardware lab in a virtual machine, and the kernel modules it builds for its kernel
    # (Debian 12's kernel is built with gcc-12; kbuild's objtool needs libelf1).
    qemu-system-x86 busybox-static cpio xz-utils make gcc-12 libelf1
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Install them as root (apt-get install ${missing[*]}), then run this again." >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "${targets[@]}"
done
