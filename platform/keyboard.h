// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine_family.h"
#include "platform/winapi.h"

namespace platform {

// The keyboard information the programs ask for.
class KeyboardInfo {
 public:
  virtual ~KeyboardInfo() = default;
  // GetKeyboardType(which): 1 asks for the keyboard subtype.
  virtual int32_t KeyboardType(int32_t which) = 0;
};

// The machine family that a keyboard subtype points to: IBM-compatible (DOS/V) keyboards report 0
// to 4, PC-98 keyboards 0x0D01 to 0x0D04; anything else, negative values included, points to none.
constexpr MachineFamily MachineFamilyOf(int32_t subtype) {
  if (subtype >= 0 && subtype <= 4) return MachineFamily::kDosV;
  if (subtype >= 0x0D01 && subtype <= 0x0D04) return MachineFamily::kPc98;
  return MachineFamily::kNone;
}

class SystemKeyboard final : public KeyboardInfo {
 public:
  int32_t KeyboardType(int32_t which) override { return GetKeyboardType(which); }
};

// An override text such as KEYBOARD_SUBTYPE holds: blanks around, an optional sign, then decimal
// digits or "0x" and hex digits, read as a 32-bit two's-complement value (4294967295, 0xFFFFFFFF
// and -1 are all -1). Nothing for any other text, or a value beyond 32 bits.
std::optional<int32_t> ReadKeyboardSubtype(std::string_view text);

// The keyboard subtype for a configured XKB keyboard model ("pc98" gives 0x0D01, anything else,
// or no model, 0) and an override text read by ReadKeyboardSubtype (an unreadable override is
// ignored).
int32_t KeyboardSubtypeFor(std::string_view xkbModel, const char* overrideText);

// The XKB model configured on this system (/etc/default/keyboard), if any.
std::optional<std::string> ConfiguredKeyboardModel();

// The model that a keyboard configuration text of that form sets (XKBMODEL=..., quotes allowed,
// the last assignment wins), if any.
std::optional<std::string> KeyboardModelFromConfig(std::string_view config);

}  // namespace platform
