#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program on an X server of its own (Xvfb with openbox) instead of the offscreen
# platform, whose screen is the backing store itself: on X what a window shows is what reached
# the server. Usage: on_x_server.sh SOURCE-DIR PROGRAM [ARGUMENTS...]. Exit 77: no Xvfb here.
set -u  # no -e: the session helpers test commands that fail while they wait
command -v Xvfb >/dev/null || exit 77
. "$1/scripts/xsession.sh"
shift
start_x || exit 77
export QT_QPA_PLATFORM=xcb
# The session has no message bus, and says so: otherwise libdbus tries to start one for Qt, and
# the leak checker finds the buffer that attempt leaves behind.
export DBUS_SESSION_BUS_ADDRESS=disabled:
"$@"
