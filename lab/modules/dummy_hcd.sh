# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2034
# dummy_hcd, the USB device controller and host controller in one, with bulk endpoints 3 IN and
# 4 OUT: a gadget's endpoints take the controller's first free ones in order, and libftdi looks
# for an FT2232's channel B at 0x83 and 0x04. The stock module leaves those two out (the entries
# ep3in-iso and ep4out-iso are commented out), so channel B would land on 0x86 and 0x07. A recipe
# of build_modules.sh; the module needs usbcore and udc-core.
sources=(drivers/usb/gadget/udc/dummy_hcd.c)
kbuild='obj-m := dummy_hcd.o'

prepare() {
  # The commented-out block, whole, becomes two bulk entries of the same numbers.
  perl -0pi -e 's{/\*\n\tEP_INFO\("ep3in-iso",\n\t\tUSB_EP_CAPS\(USB_EP_CAPS_TYPE_ISO, USB_EP_CAPS_DIR_IN\)\),\n\tEP_INFO\("ep4out-iso",\n\t\tUSB_EP_CAPS\(USB_EP_CAPS_TYPE_ISO, USB_EP_CAPS_DIR_OUT\)\),\n\*/\n}{\tEP_INFO("ep3in-bulk",\n\t\tUSB_EP_CAPS(USB_EP_CAPS_TYPE_BULK, USB_EP_CAPS_DIR_IN)),\n\tEP_INFO("ep4out-bulk",\n\t\tUSB_EP_CAPS(USB_EP_CAPS_TYPE_BULK, USB_EP_CAPS_DIR_OUT)),\n}' dummy_hcd.c
  if ! grep -q '"ep3in-bulk"' dummy_hcd.c || ! grep -q '"ep4out-bulk"' dummy_hcd.c ||
    grep -q '"ep3in-iso"' dummy_hcd.c; then
    echo "dummy_hcd.c no longer has the commented-out entries ep3in-iso and ep4out-iso" >&2
    return 1
  fi
}
