# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2034
# gpio-sim, the GPIO chip simulator configured through configfs (drivers/gpio/gpio-sim.c), with
# the interrupt simulator it needs compiled in: Debian builds neither (GPIO_SIM and IRQ_SIM are
# not set). A recipe of build_modules.sh; the module needs the kernel's configfs.
sources=(drivers/gpio/gpio-sim.c drivers/gpio/gpiolib.h kernel/irq/irq_sim.c)
# The module keeps its name; its main file cannot share it with a module of two objects.
kbuild='obj-m := gpio-sim.o
gpio-sim-y := gpio-sim-core.o irq_sim.o'

prepare() {
  mv gpio-sim.c gpio-sim-core.c
  # irq_to_desc is not exported to modules; generic_handle_irq looks the descriptor up inside
  # the kernel and runs the same handle_simple_irq that the mapping installed.
  local call='handle_simple_irq(irq_to_desc(irqnum));'
  if ! grep -qF "$call" irq_sim.c; then
    echo "irq_sim.c no longer calls $call" >&2
    return 1
  fi
  sed -i "s/handle_simple_irq(irq_to_desc(irqnum));/generic_handle_irq(irqnum);/" irq_sim.c
  # Its routines serve this module alone.
  sed -i '/^EXPORT_SYMBOL/d' irq_sim.c
  if grep -n 'irq_to_desc\|EXPORT_SYMBOL' irq_sim.c >&2; then
    echo "irq_sim.c still has the lines above" >&2
    return 1
  fi
}
