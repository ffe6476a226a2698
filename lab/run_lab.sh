#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The hardware lab: boots an emulated PC (QEMU's pc machine, in software) whose printer port at
# 0x378 the Linux drivers parport_pc and ppdev drive, which has a GPIO chip of the gpio-sim
# driver and which makes an FTDI USB chip of its own (a gadget of dummy_hcd that lab_ftdi_chip
# answers), runs the guest-side cases in it and reads their results off the serial console.
# Nothing here touches the host's own ports, GPIO lines or USB devices.
# Usage: run_lab.sh WORK_DIR BIN_DIR LAB_BIN_DIR OFFSCREEN_PLUGIN IEEE1284_LIBRARY FTDI_LIBRARY
# The kernel and its modules come from Debian's kernel package, downloaded once into
# WORK_DIR/kernel and unpacked there (never installed); the modules Debian does not build are
# built for it by build_modules.sh, into WORK_DIR/built. IEEE1284_LIBRARY is the libieee1284.so.3
# that the parport backend loads at run time, FTDI_LIBRARY the libftdi1.so.2 of the ftdi backend.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$1
bin=$2
labbin=$3
plugin=$4
ieee1284=$5
ftdi=$6
# Seconds the guest may run; it needs about 30 on a busy machine.
guest_limit=${LAB_GUEST_TIMEOUT:-100}

fail() {
  echo "hardware lab: $*" >&2
  exit 1
}

for tool in qemu-system-x86_64:qemu-system-x86 busybox:busybox-static apt-get:apt \
  dpkg-deb:dpkg gzip:gzip xz:xz-utils ldd:libc-bin timeout:coreutils readelf:binutils; do
  command -v "${tool%%:*}" >/dev/null ||
    fail "needs ${tool%%:*}; install the Debian package ${tool##*:}"
done
mkdir -p "$work"

# --- the guest kernel ---------------------------------------------------------------------------

# The bzImage's payload, decompressed: an ELF kernel with a PVH entry boots without running the
# decompressor under emulation, which alone takes 20 s on a loaded machine.
extract_vmlinux() {
  local image=$1 out=$2 offset
  offset=$(LC_ALL=C grep -obUaP '\xfd\x37\x7a\x58\x5a\x00' "$image" | head -n 1 | cut -d: -f1)
  [ -n "$offset" ] || return 1
  tail -c +$((offset + 1)) "$image" | xz -dc >"$out" 2>/dev/null || true
  [ "$(head -c 4 "$out" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || return 1
  # The PVH entry note (Xen note type 18) is what QEMU boots an ELF kernel by.
  readelf -n "$out" 2>/dev/null | grep -qiE '0x00000012|PHYS32' || return 1
}

# The modules of the Debian kernel that the guest loads, under its lib/modules/RELEASE/kernel.
stock_modules=(drivers/parport/parport drivers/parport/parport_pc drivers/char/ppdev drivers/char/lp
  fs/configfs/configfs
  drivers/usb/common/usb-common drivers/usb/core/usbcore drivers/usb/gadget/udc/udc-core
  drivers/usb/gadget/libcomposite drivers/usb/gadget/function/usb_f_fs
  drivers/usb/serial/usbserial drivers/usb/serial/ftdi_sio)
# The modules built for the kernel, one recipe each (see build_modules.sh).
recipes=("$here"/modules/*.sh)

# Which kernel the guest boots: the package LAB_KERNEL names (linux-image-6.1.0-50-amd64), else
# the one linux-image-amd64 depends on in apt's lists, the newest that the machine's sources
# offer (bookworm main alone gives its point release's, bookworm-security a later one). Without
# apt's lists, the kernel kept from an earlier run.
kernel_rule=
fetch_kernel() {
  local dir=$work/kernel scratch=$work/kernel.new package deb
  if [ -n "${LAB_KERNEL:-}" ]; then
    package=$LAB_KERNEL
    kernel_rule="as LAB_KERNEL names it"
  else
    package=$(apt-cache depends linux-image-amd64 2>/dev/null |
      awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }')
    kernel_rule="the kernel linux-image-amd64 stands for in apt's lists; LAB_KERNEL=PACKAGE takes another"
    if [ -z "$package" ] && [ -f "$dir/ready" ]; then
      package=$(cat "$dir/ready")
      kernel_rule="kept from an earlier run: apt's lists name no kernel"
    fi
  fi
  [ -f "$dir/ready" ] && [ -f "$dir/version" ] && [ "$(cat "$dir/ready")" = "$package" ] &&
    [ "$(cat "$dir/stock" 2>/dev/null)" = "${stock_modules[*]}" ] && return 0
  [ -n "$package" ] || fail "cannot tell which kernel package linux-image-amd64 stands for:" \
    "apt's package lists are missing (run apt-get update as root), so no guest kernel."
  rm -rf "$scratch"
  mkdir -p "$scratch/unpacked"
  echo "hardware lab: downloading $package from Debian's package registry"
  if ! (cd "$scratch" && apt-get download -q "$package") >"$scratch/download.log" 2>&1; then
    cat "$scratch/download.log" >&2
    fail "cannot download the guest kernel $package from Debian's package registry (no" \
      "network, or stale package lists: run apt-get update as root)."
  fi
  deb=$(ls "$scratch"/*.deb)
  # Only the kernel and the modules the guest loads leave the package.
  local patterns=() path
  for path in "${stock_modules[@]}"; do patterns+=("*/kernel/$path.ko*"); done
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$scratch/unpacked" --wildcards \
    './boot/vmlinuz-*' "${patterns[@]}" ||
    fail "cannot unpack the kernel and its modules ${stock_modules[*]##*/} from $deb"
  # The package version and the kernel release, which modules built for it must match.
  dpkg-deb -f "$deb" Version >"$scratch/version"
  ls "$scratch/unpacked/lib/modules" >"$scratch/release"
  mkdir -p "$scratch/modules"
  local module name
  while IFS= read -r module; do
    name=$(basename "$module")
    # busybox's insmod loads plain modules only.
    case $name in
      *.ko.xz) xz -dc "$module" >"$scratch/modules/${name%.xz}" ;;
      *.ko.zst) zstd -dcq "$module" >"$scratch/modules/${name%.zst}" ||
        fail "the modules are zstd-compressed; install the Debian package zstd" ;;
      *.ko) cp "$module" "$scratch/modules/$name" ;;
    esac
  done < <(find "$scratch/unpacked" -name '*.ko*')
  for path in "${stock_modules[@]}"; do
    name=${path##*/}
    [ -f "$scratch/modules/$name.ko" ] || fail "$package holds no $name module"
  done
  echo "${stock_modules[*]}" >"$scratch/stock"
  cp "$scratch"/unpacked/boot/vmlinuz-* "$scratch/vmlinuz"
  extract_vmlinux "$scratch/vmlinuz" "$scratch/vmlinux" || rm -f "$scratch/vmlinux"
  rm -rf "$scratch/unpacked" "$deb"
  echo "$package" >"$scratch/ready"
  rm -rf "$dir"
  mv "$scratch" "$dir"
}

# --- the guest's file system ---------------------------------------------------------------------

# Copies a file to the same path inside the guest's root.
place() {
  mkdir -p "$root$(dirname "$2")"
  cp -L "$1" "$root$2"
}

# Every library the ELF files need, at the paths ldd gives, and the dynamic loader.
place_libraries() {
  local file lib
  for file in "$@"; do
    if ldd "$file" 2>&1 | grep -q 'not found'; then
      ldd "$file" >&2
      fail "a library of $file is missing on this machine"
    fi
  done
  for lib in $(for file in "$@"; do ldd "$file" 2>/dev/null; done |
    awk '/=> \// { print $3 } /^[ \t]*\// { print $1 }' | sort -u); do
    place "$lib" "$lib"
  done
}

build_initramfs() {
  root=$work/root
  rm -rf "$root"
  mkdir -p "$root"/{bin,dev,proc,sys,tmp,root,etc,ORVALD,lab,lib/modules/lab}
  cp -L "$(command -v busybox)" "$root/bin/busybox"
  cp "$work"/kernel/modules/*.ko "$work"/built/*/*.ko "$root/lib/modules/lab/"
  cp "$bin/portprobe" "$bin/Ravelio.DLL" "$root/ORVALD/"
  cp "$labbin/lab_ports" "$labbin/lab_gpio" "$labbin/lab_meter" "$labbin/lab_ftdi" \
    "$labbin/lab_ftdi_chip" "$labbin/lab_rights" "$labbin/lab_rights_program" \
    "$labbin/libprobe_driver.so" "$root/lab/"
  cp "$here/guest_ftdi.sh" "$root/lab/"
  place "$plugin" "$plugin"
  # Ravelio.DLL may load libieee1284 only when the parport backend is chosen: ldd cannot see it.
  [ -f "$ieee1284" ] || fail "libieee1284.so.3 is missing (Debian package libieee1284-3)"
  place "$ieee1284" "$ieee1284"
  # The same for libftdi1, with the libusb and libudev it links.
  [ -f "$ftdi" ] || fail "libftdi1.so.2 is missing (Debian package libftdi1-2)"
  place "$ftdi" "$ftdi"
  place_libraries "$root/bin/busybox" "$root"/ORVALD/* "$root"/lab/lab_* "$root"/lab/*.so \
    "$plugin" "$ieee1284" "$ftdi"
  # The windows' font, for portprobe.
  if command -v fc-match >/dev/null; then
    cp -rL /etc/fonts "$root/etc/"
    local font
    for font in $(for family in IPAPGothic sans-serif; do fc-match -f '%{file}\n' "$family"; done |
      sort -u); do
      place "$font" "$font"
    done
  fi
  # The guest programs run only where they find this.
  touch "$root/lab/inside-the-lab-guest"
  cp "$here/guest_init.sh" "$root/init"
  chmod 755 "$root/init"
  # Owned by root inside, as a system's own files are, whoever builds it: the port library loads
  # only a file that root or the user owns.
  (cd "$root" && find . | busybox cpio -o -H newc -R 0:0 2>/dev/null) | gzip -1 >"$work/initrd.gz"
}

# --- the run --------------------------------------------------------------------------------------

fetch_kernel
"$here/build_modules.sh" "$work" "${recipes[@]}"
build_initramfs
kernel=$work/kernel/vmlinux
[ -f "$kernel" ] || kernel=$work/kernel/vmlinuz
echo "hardware lab: guest kernel $(cat "$work/kernel/ready") $(cat "$work/kernel/version")" \
  "($kernel_rule; $(basename "$kernel"), initramfs $(($(stat -c %s "$work/initrd.gz") / 1048576)) MiB)"

started=$(date +%s)
set +e
# No KVM: the emulated PC is all software. The printer port's far side is a null device. The
# guest keeps time by the HPET, which follows the host's clock: the TSC's rate is calibrated at
# boot, and on a loaded host that went 3.5 times too fast.
timeout --kill-after=5 "$guest_limit" qemu-system-x86_64 -M pc -accel tcg -cpu max -smp 1 \
  -m 512 -nographic -no-reboot -monitor none -nic none -parallel null \
  -kernel "$kernel" -initrd "$work/initrd.gz" \
  -append "console=ttyS0 panic=-1 quiet loglevel=3 clocksource=hpet rdinit=/init" </dev/null >"$work/console.log" 2>&1
qemu_status=$?
set -e
echo "hardware lab: the guest ran $(($(date +%s) - started)) s (qemu status $qemu_status," \
  "console log $work/console.log)"
if [ "$qemu_status" -eq 124 ] || [ "$qemu_status" -eq 137 ]; then
  echo "hardware lab: stopped after $guest_limit s"
fi
"$here/verdict.sh" "$work/console.log" "$here/cases.txt"
