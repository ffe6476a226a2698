// SPDX-License-Identifier: GPL-3.0-or-later
// The address menu: which printer port receives the lamp byte, held against the machine family,
// and the poll of that port's status line that starts playback.
#pragma once

#include <array>
#include <cstdint>

#include "common/ports.h"
#include "common/printer_ports.h"
#include "lampmeter/meter_engine.h"
#include "lampmeter/timer_switch.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"

namespace lampmeter {

struct AddressItem {
  int index;                       // index of the menu item mnuAdritem
  const char16_t* caption;         // menu caption
  int16_t address;                 // AddressTable entry; 0 for "OFF"
  platform::MachineFamily family;  // the family CheckMachine demands; kNone: no check
};

constexpr AddressItem MenuItemOf(int index, const PrinterPort& port) {
  return {index, port.caption, port.address, port.family};
}

// The items of the address menu in menu order; there is no item with index 2.
inline constexpr std::array<AddressItem, 5> kAddressItems{{
    {0, u"OFF", 0, platform::MachineFamily::kNone},
    MenuItemOf(1, kPrinterPorts[0]),
    MenuItemOf(3, kPrinterPorts[1]),
    MenuItemOf(4, kPrinterPorts[2]),
    MenuItemOf(5, kPrinterPorts[3]),
}};

class PortSelection {
 public:
  // All references must outlive this object. timer2 is the 100 ms trigger poll timer.
  PortSelection(MeterEngine& engine, Timer& timer2, Ports& ports, platform::Desktop& desktop,
                platform::KeyboardInfo& keyboard);

  // Part of the window's load: the addresses of items 1, 3, 4 and 5 into AddressTable.
  void FillAddressTable();
  // The click of address item index. An accepted choice sets MachineKind (and, unless "OFF",
  // PortAddress), enables the poll and moves the check mark; a refused one changes nothing.
  // Indices that name no item are ignored.
  void AddressItemChosen(int index);
  // kind: the family of the address chosen, PC-98 or DOS/V. True when the keyboard subtype's
  // family allows it or the user forces it. Shows its own messages.
  bool CheckMachine(platform::MachineFamily kind);
  // The poll timer's event: with a port in force, reads its status port and performs the start
  // action while the watched bit is set (0x42 bit 2 for 0x40, address + 1 bit 7 otherwise).
  void TriggerPoll();

  // The index of the item that carries the check mark; 0 ("OFF") at start.
  int CheckedItem() const { return checked_; }
  bool IsChecked(int index) const { return index == checked_; }

 private:
  MeterEngine& engine_;
  Timer& timer2_;
  Ports& ports_;
  platform::Desktop& desktop_;
  platform::KeyboardInfo& keyboard_;
  int checked_ = 0;
};

}  // namespace lampmeter
