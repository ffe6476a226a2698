#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages a build needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [--target NAME]... [preset...]   (default: dev; targets: the preset's)
# The presets "run" and "release" build the programs alone and need only the packages to compile
# and start them ("release" also those that make the Debian package); every other preset builds
# the tests too and gets the developers' tools. Not root: the packages are installed with sudo
# when sudo lets you in; otherwise it says which are missing and the command for root.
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
  case "$preset" in
    run) ;;
    # CPack's Debian package: dpkg-shlibdeps computes its library dependencies, and CPack needs
    # file to find the programs and libraries among the installed files.
    release) packages+=(dpkg-dev file) ;;
    *) programs_only=0 ;;
  esac
done
if ((!programs_only)); then
  packages+=(
    # Tests, benchmarks and the fuzz configuration.
    clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
    # Window tests in a real X session and on a headless Wayland compositor.
    xvfb xauth x11-utils xdotool openbox imagemagick weston
    # The installed layout and the Debian package: desktop entries, CPack's DEB, lintian; setcap
    # for the copy of portprobe with a file capability.
    desktop-file-utils dpkg-dev file lintian libcap2-bin
    # The hardware lab in a virtual machine, and the kernel modules it builds for its kernel
    # (Debian 12's kernel is built with gcc-12; kbuild's objtool needs libelf1).
    qemu-system-x86 busybox-static cpio xz-utils make gcc-12 libelf1
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Says what is missing and how root installs it, and stops: for a machine without sudo, and for a
# user whom sudo does not let in.
no_root_here() {
  echo "setup.sh: $1" >&2
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
}

if ((${#missing[@]})); then
  # As root the commands run as they are; anyone else goes through sudo, once it is clear that
  # sudo lets them in. sudo resets the environment, so apt's front end is chosen behind it.
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || no_root_here "you are not root, and sudo is not installed."
    if ! sudo -n true 2>/dev/null; then
      # A password is needed, or sudo refuses this user: sudo -l asks for the password on a
      # terminal and fails for a user it does not let in.
      [ -t 0 ] || no_root_here "sudo needs a password or refuses you, and there is no terminal to ask on."
      sudo -l >/dev/null || no_root_here "sudo did not let you in (it refuses you, or the password was not given)."
    fi
    as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
  fi
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "${targets[@]}"
done
