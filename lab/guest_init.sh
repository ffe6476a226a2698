#!/bin/busybox sh
# SPDX-License-Identifier: GPL-3.0-or-later
# /init of the lab's guest: loads the printer-port drivers and the GPIO simulator, makes an FTDI
# chip (guest_ftdi.sh), runs the cases and powers off. Every result is a "LAB PASS name",
# "LAB FAIL name: why" or "LAB INFO ..." line on the serial console; "LAB END" says the guest got
# through.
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
# The users and groups that the messages about rights name.
printf 'root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/bin/false\n' \
  >/etc/passwd
printf 'root:x:0:\nplugdev:x:46:\ngpio:x:997:\nnogroup:x:65534:\n' >/etc/group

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

# A GPIO chip of gpio-sim shaped like a Raspberry Pi's header: 28 lines named GPIO0 to GPIO27
# under the label lab-header. The simulator's side of line N is $LAB_GPIO_SIM/sim_gpioN (value,
# and pull to move an input line).
make_gpio_chip() {
  mount -t configfs configfs /sys/kernel/config || return 1
  chip=/sys/kernel/config/gpio-sim/lab
  mkdir "$chip" "$chip/bank0" || return 1
  echo 28 >"$chip/bank0/num_lines" && echo lab-header >"$chip/bank0/label" || return 1
  line=0
  while [ "$line" -lt 28 ]; do
    mkdir "$chip/bank0/line$line" && echo "GPIO$line" >"$chip/bank0/line$line/name" || return 1
    line=$((line + 1))
  done
  echo 1 >"$chip/live" || return 1
  gpio_chip=$(cat "$chip/bank0/chip_name")
  LAB_GPIO_SIM="/sys/devices/platform/$(cat "$chip/dev_name")/$gpio_chip"
  export LAB_GPIO_SIM
  [ -c "/dev/$gpio_chip" ] && [ -e "$LAB_GPIO_SIM/sim_gpio27/value" ]
}

load configfs
load gpio-sim
echo "LAB INFO kernel taint after gpio-sim: $(cat /proc/sys/kernel/tainted)"
if make_gpio_chip; then
  echo "LAB PASS gpio_chip_made: /dev/$gpio_chip, label $(cat "$chip/bank0/label"), 28 named lines, simulator side $LAB_GPIO_SIM"
else
  echo "LAB FAIL gpio_chip_made: gpio-sim made no chip with 28 named lines"
  dmesg | grep -i gpio | sed 's/^/LAB INFO kernel: /'
fi

for backend in parport ioport; do
  run "latch_$backend" env RAVELIO_BACKEND=$backend /lab/lab_ports latch
  run "lampmeter_$backend" env RAVELIO_BACKEND=$backend /lab/lab_meter
  run "portprobe_$backend" env RAVELIO_BACKEND=$backend LD_PRELOAD=/lab/libprobe_driver.so \
    /ORVALD/portprobe
done
run no_device env RAVELIO_BACKEND=ioport /lab/lab_ports no-device
# A copy with cap_sys_rawio, started by a user: the port through ioport after the drop.
run rights /lab/lab_rights

# The gpio backend on the simulated chip: the defaults, then names in place of offsets (data
# GPIO7 down to GPIO0, so bit 0 is on line 7), holders, refusals and lampmeter's engine.
if [ -n "${LAB_GPIO_SIM:-}" ]; then
  run gpio_lines env RAVELIO_BACKEND=gpio /lab/lab_gpio lines
  run gpio_names env RAVELIO_BACKEND=gpio RAVELIO_GPIO_CHIP=lab-header \
    RAVELIO_GPIO_DATA=GPIO7,GPIO6,GPIO5,GPIO4,GPIO3,GPIO2,GPIO1,GPIO0 RAVELIO_GPIO_SWITCH=GPIO8 \
    /lab/lab_gpio names
  run gpio_held env RAVELIO_BACKEND=gpio /lab/lab_gpio held
  run gpio_refusals env RAVELIO_BACKEND=gpio /lab/lab_gpio refusals
  run lampmeter_gpio env RAVELIO_BACKEND=gpio /lab/lab_meter
fi

# The FTDI chip and the ftdi backend's cases.
. /lab/guest_ftdi.sh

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
