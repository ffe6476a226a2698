#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program as a screen reader would see it: on an X server of its own (Xvfb with
# openbox), with a session message bus and the accessibility bus on it, and Qt's accessibility
# switched on as when a screen reader runs. Only there does Qt hand out the events it tells
# assistive software (on the offscreen platform it tells none). Usage: on_an_accessibility_bus.sh
# SOURCE-DIR PROGRAM [ARGUMENTS...]. Exit 77: Xvfb, dbus-run-session or the bus launcher missing.
set -u
launcher=/usr/libexec/at-spi-bus-launcher
command -v Xvfb >/dev/null && command -v dbus-run-session >/dev/null && [ -x "$launcher" ] || exit 77
. "$1/scripts/xsession.sh"
shift
start_x || exit 77
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The bus launcher ends with the session bus, when the program has ended.
dbus-run-session -- bash -c '"$0" --launch-immediately >/dev/null 2>&1 & exec "$@"' "$launcher" "$@"
