// SPDX-License-Identifier: GPL-3.0-or-later
// The printer ports the backends serve: the data port that carries the lamp byte, and the status
// port and bit that a start switch sets. The programs' menus add their captions to these
// addresses (common/printer_ports.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace ravelio {

// The data ports, in the order of the programs' address menus.
inline constexpr std::array<int16_t, 4> kPrinterDataPorts{0x40, 0x3BC, 0x378, 0x278};

// The status port read as the start trigger and the bit of it that a start switch sets.
struct StatusLine {
  int16_t port;
  int bit;
  constexpr uint8_t Mask() const { return static_cast<uint8_t>(1u << bit); }
};

// PC-98 printers report on bit 2 of port 0x42; DOS/V ports on bit 7 of the port above the data.
constexpr StatusLine StatusLineOf(int16_t address) {
  if (address == 0x40) return {0x42, 2};
  return {static_cast<int16_t>(address + 1), 7};
}

constexpr bool IsPrinterDataPort(int address) {
  for (const int16_t data : kPrinterDataPorts) {
    if (data == address) return true;
  }
  return false;
}

// The status line whose port is `port`, when it is the status port of a printer port.
constexpr std::optional<StatusLine> StatusLineAt(int port) {
  for (const int16_t data : kPrinterDataPorts) {
    const StatusLine line = StatusLineOf(data);
    if (line.port == port) return line;
  }
  return std::nullopt;
}

}  // namespace ravelio
