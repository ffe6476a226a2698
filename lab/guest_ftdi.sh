# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh
# The lab guest's FTDI chip and the cases of the ftdi backend on it; sourced by guest_init.sh,
# whose load and run it uses. The chip is a USB gadget of dummy_hcd (built with bulk endpoints 3
# IN and 4 OUT, see modules/dummy_hcd.sh) with FTDI's ids, whose FunctionFS endpoints
# lab_ftdi_chip answers as the chip would; the host side of the same kernel sees a USB device that
# ftdi_sio binds to and libftdi opens through usbfs, as it would a real board.

gadget=/sys/kernel/config/usb_gadget/lab_ftdi
ffs=/dev/ffs-ftdi
export LAB_FTDI_CHIP=/tmp/ftdi-chip LAB_FTDI_UDC_FILE=$gadget/UDC

# Waits up to $2 tenths of a second for the test $1 (a shell command) to hold.
wait_for() {
  tries=0
  while ! eval "$1"; do
    tries=$((tries + 1))
    [ "$tries" -ge "$2" ] && return 1
    sleep 0.1
  done
}

# The chip's device on the host side, as /sys/bus/usb/devices names it.
chip_device() {
  for device in /sys/bus/usb/devices/*; do
    [ "$(cat "$device/idVendor" 2>/dev/null)" = 0403 ] && basename "$device" && return 0
  done
  return 1
}

# make_chip SHAPE VENDOR:PRODUCT BCD PRODUCT_STRING: the gadget, its model, bound and enumerated.
make_chip() {
  shape=$1
  mkdir "$gadget" || return 1
  echo 0x0403 >"$gadget/idVendor"
  echo "0x${2#*:}" >"$gadget/idProduct"
  echo "$3" >"$gadget/bcdDevice"
  echo 0x0200 >"$gadget/bcdUSB"
  mkdir "$gadget/strings/0x409"
  echo FTDI >"$gadget/strings/0x409/manufacturer"
  echo "$4" >"$gadget/strings/0x409/product"
  echo "LAB$shape" >"$gadget/strings/0x409/serialnumber"
  mkdir "$gadget/configs/c.1" "$gadget/functions/ffs.chip" || return 1
  echo 90 >"$gadget/configs/c.1/MaxPower"
  ln -s "$gadget/functions/ffs.chip" "$gadget/configs/c.1/" || return 1
  mkdir -p "$ffs" && mount -t functionfs chip "$ffs" || return 1
  rm -rf "$LAB_FTDI_CHIP" && mkdir -p "$LAB_FTDI_CHIP"
  /lab/lab_ftdi_chip "$shape" "$ffs" "$LAB_FTDI_CHIP" 2>"$LAB_FTDI_CHIP/stderr" &
  chip_pid=$!
  wait_for '[ -f "$LAB_FTDI_CHIP/ready" ]' 50 || return 1
  LAB_FTDI_UDC=$(ls /sys/class/udc | head -n 1)
  export LAB_FTDI_UDC
  echo "$LAB_FTDI_UDC" >"$gadget/UDC" || return 1
  # Enumerated, and ftdi_sio bound to each channel, as on a PC with a board plugged in.
  wait_for '[ "$(bound_interfaces)" = "$(cat "/sys/bus/usb/devices/$(chip_device)/bNumInterfaces" 2>/dev/null | tr -d " ")" ]' 50
}

# How many of the chip's interfaces a driver is bound to.
bound_interfaces() {
  device=$(chip_device) || { echo 0; return; }
  ls -d /sys/bus/usb/devices/"$device":1.*/driver 2>/dev/null | grep -c .
}

remove_chip() {
  [ -d "$gadget" ] || return 0
  echo "" >"$gadget/UDC" 2>/dev/null
  kill "$chip_pid" 2>/dev/null
  wait "$chip_pid" 2>/dev/null
  umount "$ffs"
  rm -f "$gadget/configs/c.1/ffs.chip"
  rmdir "$gadget/functions/ffs.chip" "$gadget/configs/c.1" "$gadget/strings/0x409" "$gadget"
}

# The driver of interface $1 of the chip, or "none".
interface_driver() {
  device=$(chip_device) || { echo "no device"; return; }
  link=/sys/bus/usb/devices/$device/$device:1.$1/driver
  if [ -e "$link" ]; then basename "$(readlink "$link")"; else echo none; fi
}

chip_report() {
  device=$(chip_device)
  echo "/sys/bus/usb/devices/$device, $(cat "/sys/bus/usb/devices/$device/product")" \
    "$(cat "/sys/bus/usb/devices/$device/idVendor"):$(cat "/sys/bus/usb/devices/$device/idProduct")" \
    "bcdDevice $(cat "/sys/bus/usb/devices/$device/bcdDevice"), endpoints $(cat "$LAB_FTDI_CHIP/endpoints")," \
    "interfaces $(interface_driver 0), $(interface_driver 1), serial ports $(ls /sys/bus/usb-serial/devices | tr '\n' ' ')"
}

chip_failed() {
  echo "LAB FAIL $1: the gadget did not come up as $2"
  sed 's/^/LAB INFO chip: /' "$LAB_FTDI_CHIP/stderr" 2>/dev/null
  dmesg | grep -iE 'usb|gadget|dummy|ffs|ftdi' | tail -n 20 | sed 's/^/LAB INFO kernel: /'
}

ftdi_started=$(cut -d" " -f1 /proc/uptime)
for module in usb-common usbcore udc-core libcomposite usb_f_fs usbserial ftdi_sio; do
  load "$module"
done
# Full speed: the FT2232D's and FT232R's own; bulk packets of 64 bytes.
insmod /lib/modules/lab/dummy_hcd.ko is_high_speed=0 || echo "LAB FAIL module_dummy_hcd: insmod failed"
grep -q ' /sys/kernel/config ' /proc/mounts || mount -t configfs configfs /sys/kernel/config

if make_chip ft2232h 0403:6010 0x0700 "Dual RS232-HS"; then
  endpoints=$(cat "$LAB_FTDI_CHIP/endpoints")
  if [ "$endpoints" = "81 02 83 04" ] && [ "$(interface_driver 0) $(interface_driver 1)" = "ftdi_sio ftdi_sio" ]; then
    echo "LAB PASS ftdi_chip_made: $(chip_report)"
  else
    echo "LAB FAIL ftdi_chip_made: $(chip_report)"
  fi
  run ftdi_two env RAVELIO_BACKEND=ftdi /lab/lab_ftdi two-channels
  # The program has ended: both channels are ftdi_sio's serial ports again, out of bit-bang mode.
  wait_for '[ "$(interface_driver 0) $(interface_driver 1)" = "ftdi_sio ftdi_sio" ]' 30
  modes="$(cat "$LAB_FTDI_CHIP/mode-a") $(cat "$LAB_FTDI_CHIP/mode-b")"
  if [ "$(interface_driver 0) $(interface_driver 1)" = "ftdi_sio ftdi_sio" ] && [ "$modes" = "00 00 00 00" ]; then
    echo "LAB PASS ftdi_channels_given_back: interfaces $(interface_driver 0), $(interface_driver 1); modes $modes"
  else
    echo "LAB FAIL ftdi_channels_given_back: interfaces $(interface_driver 0), $(interface_driver 1); modes (outputs, mode) $modes"
  fi
  run ftdi_no_rights env RAVELIO_BACKEND=ftdi /lab/lab_ftdi no-rights
  run ftdi_no_rights_group env RAVELIO_BACKEND=ftdi /lab/lab_ftdi no-rights-group
  run lampmeter_ftdi env RAVELIO_BACKEND=ftdi /lab/lab_meter
  run ftdi_killed env RAVELIO_BACKEND=ftdi /lab/lab_ftdi killed
  # Named by its bus and device number, which the replug changes.
  device=/sys/bus/usb/devices/$(chip_device)
  run ftdi_unplug env RAVELIO_BACKEND=ftdi \
    RAVELIO_FTDI="d:$(cat "$device/busnum")/$(cat "$device/devnum")" /lab/lab_ftdi unplug
else
  chip_failed ftdi_chip_made "an FT2232H"
fi
grep -c . "$LAB_FTDI_CHIP/log" 2>/dev/null | sed 's/^/LAB INFO ftdi chip: control requests answered: /'
remove_chip

if make_chip ft232r 0403:6001 0x0600 "FT232R USB UART"; then
  echo "LAB INFO ftdi one-channel chip: $(chip_report)"
  run ftdi_one env RAVELIO_BACKEND=ftdi /lab/lab_ftdi one-channel
  run ftdi_idle env RAVELIO_BACKEND=ftdi /lab/lab_ftdi idle-replug
else
  chip_failed ftdi_one_channel_drives "an FT232R"
fi
remove_chip
echo "LAB INFO ftdi cases took $(awk -v from="$ftdi_started" '{ printf "%.1f", $1 - from }' /proc/uptime) s (guest clock)"
