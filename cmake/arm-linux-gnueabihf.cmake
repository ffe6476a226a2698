# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for Debian's armhf (ARMv7 with hard float: 32-bit Raspberry Pi OS bookworm on a
# Pi 2, 3, 4, 5 or Zero 2 W) on an x86-64 Debian machine, with Debian's multiarch, as the arm64
# build does (aarch64-linux-gnu.cmake): the armhf libraries lie in /usr/lib/arm-linux-gnueabihf,
# Qt's moc, rcc and uic are the host's own. scripts/setup.sh armhf installs all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)

# Tests and test discovery run the armhf programs under user-mode emulation, with the multiarch
# loader and libraries of the host's own /lib and /usr/lib.
find_program(ORVALD_QEMU_ARM qemu-arm-static qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVALD_QEMU_ARM})
