# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for arm64 Debian (Raspberry Pi OS bookworm) on an x86-64 Debian machine, with
# Debian's multiarch: the arm64 libraries and their CMake files lie beside the host's, in
# /usr/lib/aarch64-linux-gnu, with no separate system root; Qt's moc, rcc and uic are the host's
# own (qt6-base-dev-tools), which Qt's arm64 CMake files name by their path in /usr/lib/qt6/libexec.
# scripts/setup.sh arm64 installs all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Where find_package and find_library look below /usr: lib/aarch64-linux-gnu, never the host's
# lib/x86_64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# pkg-config reads the arm64 libraries' .pc files alone (bookworm has no aarch64-linux-gnu-pkg-config
# for an amd64 host); the flags it gives name no architecture's folder.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Tests and test discovery run the arm64 programs under user-mode emulation. The arm64 dynamic
# loader and libraries are the multiarch ones in the host's own /lib and /usr/lib, so the
# emulator needs no folder of its own (no -L).
find_program(ORVALD_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVALD_QEMU_AARCH64})
