#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Strips as Debian's packaging tools do: the symbols, and the compiler's notes that no program
# needs at run time (.comment names the compiler version in every file).
# A cross build's files need the strip of their own machine: the file is the last argument.
strip=strip
for file; do :; done
case "$(readelf -h "$file" 2>/dev/null | sed -n 's/^ *Machine: *//p')" in
  AArch64) strip=aarch64-linux-gnu-strip ;;
  ARM) strip=arm-linux-gnueabihf-strip ;;
esac
exec "$strip" --remove-section=.comment --remove-section=.note "$@"
