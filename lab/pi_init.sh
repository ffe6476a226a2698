#!/bin/busybox sh
# SPDX-License-Identifier: GPL-3.0-or-later
# /init of the emulated Raspberry Pi's guest: the gpio cases and lampmeter's engine on the SoC's own
# GPIO chip (pinctrl-bcm2835, driven by the kernel's own driver), whose pins the host reads and
# drives through QEMU (run_pi_lab.sh). Results are "LAB PASS name", "LAB FAIL name: why" and
# "LAB INFO ..." lines on the console; "LAB END" says the guest got through. There is no power-off
# on this machine: the host ends QEMU at "LAB END".
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
mkdir -p /tmp/runtime && chmod 700 /tmp/runtime
# The host's answers come in on the console: they are not echoed back to it.
stty -echo
export HOME=/root XDG_RUNTIME_DIR=/tmp/runtime LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
export LD_LIBRARY_PATH=/ORVALD LAB_PI_PINS=1
printf 'root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/bin/false\n' \
  >/etc/passwd
printf 'root:x:0:\ngpio:x:997:\nnogroup:x:65534:\n' >/etc/group

echo "LAB BEGIN"
echo "LAB INFO guest kernel $(uname -r) on $(cat /proc/device-tree/model 2>/dev/null | tr -d '\0')"

run() {
  what=$1
  shift
  "$@"
  status=$?
  [ "$status" -eq 0 ] || echo "LAB FAIL exit_$what: exit status $status"
}

# The chip the library takes with no RAVELIO_GPIO_CHIP, and what it says about it.
words=$(cat /lab/chip-words)
export LAB_GPIO_CHIP_WORDS="$words"
if [ -c /dev/gpiochip0 ]; then
  run gpio_lines env RAVELIO_BACKEND=gpio /lab/lab_gpio lines 2>/tmp/lines.err
  cat /tmp/lines.err
  said="Ravelio.DLL: the gpio backend takes $words, the first chip labelled $(cat /lab/chip-label)"
  if grep -qF "$said" /tmp/lines.err; then
    echo "LAB PASS gpio_default_chip_by_label: $said"
  else
    echo "LAB FAIL gpio_default_chip_by_label: standard error does not say \"$said\""
  fi
  run gpio_held env RAVELIO_BACKEND=gpio /lab/lab_gpio held
  run gpio_refusals env RAVELIO_BACKEND=gpio /lab/lab_gpio refusals
  run lampmeter_gpio env RAVELIO_BACKEND=gpio /lab/lab_meter
else
  echo "LAB FAIL gpio_chip_found: no /dev/gpiochip0"
  dmesg | grep -i gpio | sed 's/^/LAB INFO kernel: /'
fi
echo "LAB INFO guest clock: $(cut -d" " -f1 /proc/uptime) s since boot"
echo "LAB END"
# The host ends QEMU; should it not, the guest waits.
while :; do sleep 60; done
