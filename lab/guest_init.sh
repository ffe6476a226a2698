#!/bin/busybox sh
# SPDX-License-Identifier: GPL-3.0-or-later
# /init of the lab's guest: loads the printer-port drivers, runs the cases and powers off. Every
# result is a "LAB PASS name", "LAB FAIL name: why" or "LAB INFO ..." line on the serial console;
# "LAB END" says the guest got through.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
mkdir -p /tmp/runtime && chmod 700 /tmp/runtime
export HOME=/root XDG_RUNTIME_DIR=/tmp/runtime LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
# Programs linked against Ravelio.DLL find it in the bundle's folder.
export LD_LIBRARY_PATH=/ORVALD

echo "LAB BEGIN"

load() {
  insmod "/lib/modules/lab/$1.ko" || echo "LAB FAIL module_$1: insmod failed"
}

# Runs a program; a crash or a failed check makes its exit status non-zero.
run() {
  what=$1
  shift
  "$@"
  status=$?
  [ "$status" -eq 0 ] || echo "LAB FAIL exit_$what: exit status $status"
}

load parport
load parport_pc
load ppdev

if grep -q '0378-037a : parport0' /proc/ioports && [ -c /dev/parport0 ]; then
  echo "LAB PASS port_0x378_present: parport0 at 0x378-0x37A, /dev/parport0"
else
  echo "LAB FAIL port_0x378_present: parport_pc found no port at 0x378"
  cat /proc/ioports
fi

for backend in parport ioport; do
  run "latch_$backend" env RAVELIO_BACKEND=$backend /lab/lab_ports latch
  run "lampmeter_$backend" env RAVELIO_BACKEND=$backend /lab/lab_meter
  run "portprobe_$backend" env RAVELIO_BACKEND=$backend LD_PRELOAD=/lab/libprobe_driver.so \
    /ORVALD/portprobe
done
run no_device env RAVELIO_BACKEND=ioport /lab/lab_ports no-device

# Last: lp stays bound to the port from here on.
load lp
for device in /proc/sys/dev/parport/parport0/devices/*; do
  echo "LAB INFO parport0 device: ${device##*/}"
done
run lp_holds env RAVELIO_BACKEND=parport /lab/lab_ports lp-holds
dmesg | grep -iE 'parport|ppdev|lp0' | sed 's/^/LAB INFO kernel: /'

echo "LAB INFO guest clock: $(cut -d" " -f1 /proc/uptime) s since boot, clocksource $(cat /sys/devices/system/clocksource/clocksource0/current_clocksource)"
echo "LAB END"
poweroff -f
