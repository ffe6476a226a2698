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
arm64=0
for preset in "${presets[@]}"; do
  case "$preset" in run | release) ;; *) programs_only=0 ;; esac
  [ "$preset" != arm64 ] || arm64=1
done
if ((!programs_only)); then
  packages+=(
    # Tests, benchmarks and the fuzz configuration; the format the tree keeps.
    clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev clang-format-14
    # Window tests in a real X session and on a headless Wayland compositor.
    xvfb xauth x11-utils xdotool openbox imagemagick weston
    # The installed layout and the Debian package: desktop entries, CPack's DEB, lintian.
    desktop-file-utils dpkg-dev file lintian
    # The hardware lab in a virtual machine, and the kernel modules it builds for its kernel
    # (Debian 12's kernel is built with gcc-12; kbuild's objtool needs libelf1).
    qemu-system-x86 busybox-static cpio xz-utils make gcc-12 libelf1
  )
fi
if ((arm64)); then
  packages+=(
    # The Raspberry Pi's build (arm64), made here: the cross compiler, the arm64 libraries beside
    # the host's (Debian's multiarch), and the host's moc, rcc and uic. Ravelio.DLL reads
    # libieee1284's header alone, which the host's libieee1284-3-dev above gives (that package
    # cannot be installed for two architectures at once); the library itself is loaded at run time.
    crossbuild-essential-arm64 qt6-base-dev-tools
    qt6-base-dev:arm64 libgl-dev:arm64 qt6-wayland:arm64 libgtest-dev:arm64 libgmock-dev:arm64
    libieee1284-3:arm64
    # Its tests, run under user-mode emulation with those libraries.
    qemu-user-static
  )
fi

# Sets sudo to what runs a command as root ("" for root itself); where nothing can, prints the
# arguments, a line each, and ends.
need_root() {
  sudo=""
  [ "$(id -u)" -ne 0 ] || return 0
  if ! command -v sudo >/dev/null; then
    printf '%s\n' "$@" >&2
    exit 1
  fi
  sudo="sudo"
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  need_root "These Debian packages are missing: ${missing[*]}" \
    "Install them as root (apt-get install ${missing[*]}), then run this again."
  echo "Installing: ${missing[*]}"
  if ((arm64)) && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The arm64 tests start arm64 programs themselves (the children of death tests, the programs a
# test runs): the kernel must hand those to the emulator. On a booted Debian, systemd-binfmt does
# that for qemu-user-static; where nothing did (no systemd, a container), it is done here, from the
# package's own entry. The kernel keeps it until the next boot.
if ((arm64)) && [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  need_root "The kernel does not run arm64 programs through qemu-aarch64-static yet." \
    "As root: cat /usr/lib/binfmt.d/qemu-aarch64.conf >/proc/sys/fs/binfmt_misc/register"
  [ -e /proc/sys/fs/binfmt_misc/register ] ||
    $sudo mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  $sudo sh -c 'cat /usr/lib/binfmt.d/qemu-aarch64.conf >/proc/sys/fs/binfmt_misc/register'
fi

for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "${targets[@]}"
done
