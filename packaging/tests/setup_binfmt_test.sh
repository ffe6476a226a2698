#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/setup.sh arm64 in a root where binfmt_misc is not mounted while the kernel already holds
# qemu-aarch64's entry (a fresh debootstrap root, a container): it mounts binfmt_misc, finds the
# entry there and goes on, where writing it again would fail with EEXIST. Needs root and a mount
# namespace of its own (skipped, 77, otherwise); the packages count as installed and cmake is a
# stub, so nothing is installed or built. The entry is registered first if the kernel lacks it,
# as setup.sh arm64 itself would.
# Usage: setup_binfmt_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
binfmt=/proc/sys/fs/binfmt_misc
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root"; exit 77; }
[ -f /usr/lib/binfmt.d/qemu-aarch64.conf ] || { echo "skipped: no qemu-user-static"; exit 77; }
unshare -m true 2>/dev/null || { echo "skipped: no mount namespace"; exit 77; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/stubs"
printf '#!/bin/sh\nexit 0\n' >"$scratch/stubs/cmake"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$scratch/stubs/dpkg-query"
chmod +x "$scratch/stubs"/*

status=0
unshare -m --propagation private bash -c '
  binfmt=$1 source_dir=$2 stubs=$3
  mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt"
  [ -e "$binfmt/qemu-aarch64" ] || cat /usr/lib/binfmt.d/qemu-aarch64.conf >"$binfmt/register"
  umount "$binfmt"
  [ ! -e "$binfmt/register" ] || { echo "binfmt_misc is still mounted"; exit 3; }
  PATH="$stubs:$PATH" "$source_dir/scripts/setup.sh" arm64
' setup "$binfmt" "$source_dir" "$scratch/stubs" >"$scratch/out" 2>&1 || status=$?
if [ "$status" -ne 0 ] || grep -q 'File exists' "$scratch/out"; then
  echo "FAIL: setup.sh arm64 ended with $status where binfmt_misc was not mounted; it said:" >&2
  cat "$scratch/out" >&2
  exit 1
fi
echo "ok: setup.sh arm64 mounted binfmt_misc, found qemu-aarch64's entry held and went on"
