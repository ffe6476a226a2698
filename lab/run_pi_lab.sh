#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The emulated Raspberry Pi: boots QEMU's model of a Pi 3B (arm64) or 2B (armhf), whose BCM2835
# GPIO controller Debian's own kernel drives with its built-in pinctrl-bcm2835, runs the gpio cases
# and lampmeter's engine of this build in it, and reads their results off the console (on the 3B
# the mini UART, QEMU's second serial port: the stock device tree gives the PL011 to Bluetooth;
# on the 2B the PL011, the first). The host
# reads the pins through QEMU's qtest interface beside the running guest, GPLEV0 and GPFSEL0-2,
# and drives the switch line with GPSET0 and GPCLR0 (QEMU models no pull-ups): the guest asks on
# the console ("LAB PINS?", "LAB DRIVE 5 0") and reads the answer there.
# Usage: run_pi_lab.sh WORK_DIR ARCH BIN_DIR LAB_BIN_DIR EMULATOR    (ARCH: arm64 or armhf)
# The kernel, its device tree and busybox come from Debian's packages, downloaded once into
# WORK_DIR (apt-get download, never installed). The guest kernel is the one the machine's
# sources offer for Debian's kernel of that architecture (LAB_PI_KERNEL=PACKAGE chooses another).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$1
arch=$2
bin=$3
labbin=$4
emulator=$5
guest_limit=${LAB_GUEST_TIMEOUT:-120}

fail() {
  echo "Raspberry Pi lab: $*" >&2
  exit 1
}

case $arch in
  arm64)
    qemu=qemu-system-aarch64 machine=raspi3b flavour=arm64 dtb=broadcom/bcm2837-rpi-3-b.dtb
    loader=/lib/ld-linux-aarch64.so.1 console=ttyS1 serial=(-serial null -serial stdio) ;;
  armhf)
    qemu=qemu-system-arm machine=raspi2b flavour=armmp dtb=bcm2836-rpi-2-b.dtb
    loader=/lib/ld-linux-armhf.so.3 console=ttyAMA0 serial=(-serial stdio) ;;
  *) fail "no Raspberry Pi for the architecture $arch" ;;
esac
for tool in "$qemu:qemu-system-arm" apt-get:apt apt-cache:apt dpkg-deb:dpkg gzip:gzip \
  cpio:cpio timeout:coreutils; do
  command -v "${tool%%:*}" >/dev/null ||
    fail "needs ${tool%%:*}; install the Debian package ${tool##*:}"
done
mkdir -p "$work"

# --- the guest kernel, its device tree and busybox -------------------------------------------------

# Debian's meta package of the flavour names the kernel the sources offer, newest first.
package=${LAB_PI_KERNEL:-}
why="set by LAB_PI_KERNEL"
if [ -z "$package" ]; then
  package=$(apt-cache depends "linux-image-$flavour:$arch" 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { sub(/:.*/, "", $2); print $2; exit }')
  [ -n "$package" ] || fail "cannot tell which kernel linux-image-$flavour:$arch stands for: apt" \
    "has no $arch package lists (dpkg --add-architecture $arch, then apt-get update as root)."
  why="what linux-image-$flavour:$arch depends on"
fi

# Downloads a package of the architecture into a folder and unpacks the paths given.
fetch() {
  local dir=$1 name=$2 scratch=$1.new deb
  shift 2
  [ -f "$dir/ready" ] && return 0
  rm -rf "$scratch"
  mkdir -p "$scratch/unpacked"
  echo "Raspberry Pi lab: downloading $name:$arch from Debian's package registry"
  if ! (cd "$scratch" && apt-get download -q "$name:$arch") >"$scratch/download.log" 2>&1; then
    cat "$scratch/download.log" >&2
    fail "cannot download $name:$arch (no network, or stale package lists: apt-get update as root)"
  fi
  deb=$(ls "$scratch"/*.deb)
  dpkg-deb -f "$deb" Version >"$scratch/version"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$scratch/unpacked" --wildcards "$@" ||
    fail "cannot unpack $* from $deb"
  rm -f "$deb"
  touch "$scratch/ready"
  rm -rf "$dir"
  mv "$scratch" "$dir"
}

fetch "$work/$package" "$package" './boot/vmlinuz-*' "./usr/lib/linux-image-*/$dtb"
fetch "$work/busybox" busybox-static ./bin/busybox
kernel=$(ls "$work/$package"/unpacked/boot/vmlinuz-*)
devicetree=$(ls "$work/$package"/unpacked/usr/lib/linux-image-*/"$dtb")
echo "Raspberry Pi lab: guest kernel $package $(cat "$work/$package/version") ($why)," \
  "$machine with $(basename "$dtb")"

# --- the guest's file system ---------------------------------------------------------------------

root=$work/root
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,root,etc,ORVALD,lab}
cp "$work/busybox/unpacked/bin/busybox" "$root/bin/busybox"
cp "$bin/Ravelio.DLL" "$root/ORVALD/"
cp "$labbin/lab_gpio" "$labbin/lab_meter" "$root/lab/"
# What the library calls the SoC's chip; the driver is the same on every Pi before the 4.
echo pinctrl-bcm2835 >"$root/lab/chip-label"
echo "gpiochip0 (label pinctrl-bcm2835, 54 lines)" >"$root/lab/chip-words"
# The libraries the programs need, as the architecture's own loader finds them (under emulation).
listed=$(for file in "$root"/ORVALD/* "$root"/lab/lab_*; do
  LD_LIBRARY_PATH=$root/ORVALD "$emulator" "$loader" --list "$file" || echo "$file: not found"
done)
! grep 'not found' <<<"$listed" || fail "the libraries above are missing for the guest"
libraries=$(awk '/=> \// { print $3 } /^[ \t]*\// { print $1 }' <<<"$listed" | sort -u)
for lib in $libraries $loader; do
  case $lib in "$root"/*) continue ;; esac
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
touch "$root/lab/inside-the-lab-guest"
cp "$here/pi_init.sh" "$root/init"
chmod 755 "$root/init"
(cd "$root" && find . | cpio -o -H newc -R 0:0 --quiet) | gzip -1 >"$work/initrd.gz"

# --- the run --------------------------------------------------------------------------------------

# The registers of the SoC's GPIO controller, as the host sees them.
gpio=0x3f200000
rm -f "$work"/qtest.{in,out} "$work/console.log"
mkfifo "$work/qtest.in" "$work/qtest.out"
started=$(date +%s%N)
coproc GUEST {
  exec timeout --kill-after=5 "$guest_limit" "$qemu" -M "$machine" -m 1G -kernel "$kernel" \
    -dtb "$devicetree" -initrd "$work/initrd.gz" \
    -append "console=$console,115200 rdinit=/init quiet loglevel=3" "${serial[@]}" \
    -qtest "pipe:$work/qtest" -qtest-log none -display none -monitor none -nic none \
    -no-reboot 2>&1
}
exec {to_qtest}>"$work/qtest.in" {from_qtest}<"$work/qtest.out"
# One qtest command; its answer's value, or a failure.
qtest() {
  local reply
  printf '%s\n' "$1" >&"$to_qtest"
  IFS= read -r -t 10 reply <&"$from_qtest" || fail "QEMU does not answer \"$1\" on qtest"
  [[ $reply == OK* ]] || fail "QEMU answers \"$1\" with \"$reply\""
  value=${reply#OK}
  value=${value# }
}
register() {
  qtest "readl $(printf '0x%x' $((gpio + $1)))"
  printf '%08x' $((value))
}
# The switch starts released: QEMU models no pull-up.
qtest "writel $(printf '0x%x' $((gpio + 0x1c))) 0x20"
ready=""
while IFS= read -r -t "$guest_limit" line <&"${GUEST[0]}"; do
  line=${line%$'\r'}
  printf '%s\n' "$line" >>"$work/console.log"
  case $line in
    *"LAB BEGIN"*) ready=$(($(date +%s%N) - started)) ;;
    *"LAB PINS?"*)
      answer="PINS $(register 0x34) $(register 0x00) $(register 0x04) $(register 0x08)"
      printf '%s\n' "$answer" >&"${GUEST[1]}" ;;
    *"LAB DRIVE "*)
      set -- ${line##*LAB DRIVE }
      if [ "$2" = 1 ]; then offset=0x1c; else offset=0x28; fi
      qtest "writel $(printf '0x%x' $((gpio + offset))) $(printf '0x%x' $((1 << $1)))"
      printf 'DONE\n' >&"${GUEST[1]}" ;;
    *"LAB END"*) break ;;
  esac
done
guest_pid=${GUEST_PID:-}
[ -z "$guest_pid" ] || kill "$guest_pid" 2>/dev/null || true
wait 2>/dev/null || true
elapsed=$(($(date +%s%N) - started))
echo "Raspberry Pi lab: the guest was ready after $((${ready:-0} / 1000000)) ms and ran" \
  "$((elapsed / 1000000)) ms in all (console log $work/console.log)"
"$here/verdict.sh" "$work/console.log" "$here/pi_cases.txt"
