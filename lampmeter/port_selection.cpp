// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/port_selection.h"

#include <algorithm>

namespace lampmeter {

namespace {

// Matches on the index field, not the array position, because the menu skips 2: index 3 is found
// at position 2, and index 2 gives null.
const AddressItem* FindItem(int index) {
  const auto it = std::find_if(kAddressItems.begin(), kAddressItems.end(),
                               [index](const AddressItem& item) { return item.index == index; });
  return it == kAddressItems.end() ? nullptr : &*it;
}

}  // namespace

PortSelection::PortSelection(MeterEngine& engine, Timer& timer2, Ports& ports,
                             platform::Desktop& desktop, platform::KeyboardInfo& keyboard)
    : engine_(engine), timer2_(timer2), ports_(ports), desktop_(desktop), keyboard_(keyboard) {}

void PortSelection::FillAddressTable() {
  for (const AddressItem& item : kAddressItems) {
    if (item.address != 0) engine_.State().AddressTable[item.index] = item.address;
  }
}

void PortSelection::AddressItemChosen(int index) {
  const AddressItem* item = FindItem(index);
  if (!item) return;
  MeterState& s = engine_.State();

  if (item->family == platform::MachineFamily::kNone) {
    s.MachineKind = platform::MachineFamily::kNone;
  } else {
    // The check comes before the first write, so a refusal leaves MachineKind, PortAddress and the
    // check mark as they were.
    if (!CheckMachine(item->family)) return;
    s.MachineKind = item->family;
  }
  if (s.MachineKind != platform::MachineFamily::kNone) {
    // Reads the table rather than the item, so FillAddressTable must have run first.
    s.PortAddress = s.AddressTable[index];
    timer2_.Enable();
  }
  checked_ = index;
}

bool PortSelection::CheckMachine(platform::MachineFamily kind) {
  using platform::MachineFamily;
  const MachineFamily family = platform::MachineFamilyOf(keyboard_.KeyboardType(1));
  if (family == MachineFamily::kDosV) {
    if (kind == MachineFamily::kDosV) return true;
    desktop_.Inform(QStringLiteral(u"機種はDOSVだと思います。もう一度ｱﾄﾞﾚｽを設定して下さい"));
    return false;
  }
  if (family == MachineFamily::kPc98) {
    if (kind == MachineFamily::kPc98) return true;
    desktop_.Inform(QStringLiteral(u"機種はPC98だと思います。もう一度ｱﾄﾞﾚｽを設定して下さい"));
    return false;
  }
  // Reached only when the keyboard gives neither family; the user's answer is then the result,
  // whichever kind was asked for.
  return desktop_.Ask(
      QStringLiteral(u"機種が不明か、双方向仕様ではないと思います。このｱﾄﾞﾚｽで強行突破しますか？"));
}

void PortSelection::TriggerPoll() {
  const int16_t address = engine_.State().PortAddress;
  // Zero means no port is in force, so no port is read.
  if (address == 0) return;
  const StatusLine line = StatusLineOf(address);
  // Tests the level, not a change: each poll that finds the bit set calls StartAction again. For
  // 0x40 the mask is 4, so a status of 0x05 starts and 0x03 does not.
  if ((ports_.InpB(line.port) & line.Mask()) != 0) engine_.StartAction();
}

}  // namespace lampmeter
