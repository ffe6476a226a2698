// SPDX-License-Identifier: GPL-3.0-or-later
// The printer ports the suite drives: the data port that carries the lamp byte, its caption in the
// address menus, and the status line whose set bit starts playback.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine_family.h"
#include "ravelio/printer_ports.h"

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

// The status line of each data port comes from the port library, which serves the same addresses.
using ravelio::StatusLine;
using ravelio::StatusLineOf;

static_assert(
    [] {
      if (kPrinterPorts.size() != ravelio::kPrinterDataPorts.size()) return false;
      for (size_t i = 0; i < kPrinterPorts.size(); ++i) {
        if (kPrinterPorts[i].address != ravelio::kPrinterDataPorts[i]) return false;
      }
      return true;
    }(),
    "the menus' ports are those the port library serves");

// The entry of the data port `address`; nullptr for any other address.
constexpr const PrinterPort* FindPrinterPort(int address) {
  for (const PrinterPort& port : kPrinterPorts) {
    if (port.address == address) return &port;
  }
  return nullptr;
}
