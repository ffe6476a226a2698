// SPDX-License-Identifier: GPL-3.0-or-later
// The printer ports the suite drives: the data port that carries the lamp byte, its caption in the
// address menus, and the status line whose set bit starts playback.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine_family.h"

struct PrinterPort {
  int16_t address;                 // the data port
  const char16_t* caption;         // as the address menus show it
  platform::MachineFamily family;  // the machine family it belongs to
};

// In the order of the address menus.
inline constexpr std::array<PrinterPort, 4> kPrinterPorts{{
    {0x40, u"40H(PC98)", platform::MachineFamily::kPc98},
    {0x3BC, u"3BCH(DOS/V PORT1)", platform::MachineFamily::kDosV},
    {0x378, u"378H(DOS/V PORT2)", platform::MachineFamily::kDosV},
    {0x278, u"278H(DOS/V PORT3)", platform::MachineFamily::kDosV},
}};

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

// The entry of the data port `address`; nullptr for any other address.
constexpr const PrinterPort* FindPrinterPort(int address) {
  for (const PrinterPort& port : kPrinterPorts) {
    if (port.address == address) return &port;
  }
  return nullptr;
}
