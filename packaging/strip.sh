#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Strips as Debian's packaging tools do: the symbols, and the compiler's notes that no program
# needs at run time (.comment names the compiler version in every file).
exec strip --remove-section=.comment --remove-section=.note "$@"
