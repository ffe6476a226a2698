// SPDX-License-Identifier: GPL-3.0-or-later
// The main() of a program that reaches the ports through the port library (lampmeter, portprobe).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/portio.h"
#include "common/ports.h"
#include "common/printer_ports.h"
#include "platform/desktop.h"
#include "platform/program_main.h"

// The ports a program of the printer-port table uses: each data port and its status port.
inline constexpr std::array<int16_t, 2 * kPrinterPorts.size()> kPrinterPortRegisters = [] {
  std::array<int16_t, 2 * kPrinterPorts.size()> registers{};
  for (std::size_t k = 0; k < kPrinterPorts.size(); ++k) {
    registers[2 * k] = kPrinterPorts[k].address;
    registers[2 * k + 1] = StatusLineOf(kPrinterPorts[k].address).port;
  }
  return registers;
}();

// platform::RunProgram for such a program: the library's paths are taken against the folder the
// program started in, and its messages wait until the handler that made the first port call has
// ended, so that no other event runs in the middle of that handler and a timed loop of port calls
// is not lengthened by a box. ioPorts are the addresses the program may use (Program::ioPorts).
// run gets the ports with the desktop.
inline int RunPortProgram(int argc, char** argv, const char* name, const char* guide,
                          std::span<const int16_t> ioPorts,
                          const std::function<int(platform::QtDesktop&, Ports&)>& run) {
  const std::vector<uint16_t> addresses(ioPorts.begin(), ioPorts.end());
  const platform::Program program = {
      .name = name, .guide = guide, .startFolderPaths = kPortLibraryPaths, .ioPorts = addresses};
  return platform::RunProgram(argc, argv, program, [&run](platform::QtDesktop& desktop) {
    SetPortLibraryNotice(PortNoticeAfterTheHandler(desktop));
    LibraryPorts ports;
    return run(desktop, ports);
  });
}
