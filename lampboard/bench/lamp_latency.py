#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times how long a lamp byte written to the simulated I/O space takes to show in lampboard.

Usage: lamp_latency.py SPACE-FILE WINDOW-ID SAMPLES

Writes a new byte to port 0x378 of the space file at random moments, each long after the one
before (so that the board is at rest), and waits for the X server to report that the window's
pixels changed (the DAMAGE extension). Prints one latency in milliseconds a line.
"""
import ctypes
import mmap
import random
import select
import sys
import time

RAW_RECTANGLES = 0  # XDamageReportRawRectangles: one event for every drawing
DAMAGE_NOTIFY = 0   # XDamageNotify, added to the extension's event base


def main():
    space_path, window, samples = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3])
    x11 = ctypes.CDLL("libX11.so.6")
    damage = ctypes.CDLL("libXdamage.so.1")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name in ("XPending", "XConnectionNumber", "XFlush"):
        getattr(x11, name).argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the X display")
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not damage.XDamageQueryExtension(display, ctypes.byref(event_base),
                                        ctypes.byref(error_base)):
        sys.exit("the X server has no DAMAGE extension")
    damage.XDamageCreate(display, window, RAW_RECTANGLES)
    x11.XSync(display, 0)
    fd = x11.XConnectionNumber(display)
    event = ctypes.create_string_buffer(192)

    def drain():
        """Reads every event waiting; True when one of them is a damage report."""
        damaged = False
        while x11.XPending(display):
            x11.XNextEvent(display, event)
            if ctypes.c_int.from_buffer(event).value == event_base.value + DAMAGE_NOTIFY:
                damaged = True
        return damaged

    with open(space_path, "r+b") as f:
        space = mmap.mmap(f.fileno(), 65536)
        value = space[0x378]
        for _ in range(samples):
            # Past the board's busy spell, at a random phase of its poll.
            deadline = time.monotonic() + random.uniform(1.3, 1.8)
            while time.monotonic() < deadline:
                select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
                drain()
            value = (value + 1) % 256 or 1
            start = time.monotonic()
            space[0x378] = value
            while True:
                x11.XFlush(display)
                left = start + 2.0 - time.monotonic()
                if left <= 0:
                    print("timeout", flush=True)
                    break
                if drain():
                    print(f"{(time.monotonic() - start) * 1000:.2f}", flush=True)
                    break
                select.select([fd], [], [], left)


if __name__ == "__main__":
    main()
