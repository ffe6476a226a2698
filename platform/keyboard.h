#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/winapi.h"

namespace platform {

// The keyboard information the programs ask for.
class KeyboardInfo {
 public:
  virtual ~KeyboardInfo() = default;
  // GetKeyboardType(which): 1 asks for the keyboard subtype.
  virtual int32_t KeyboardType(int32_t which) = 0;
};

class SystemKeyboard final : public KeyboardInfo {
 public:
  int32_t KeyboardType(int32_t which) override { return GetKeyboardType(which); }
};

// The keyboard subtype for a configured XKB keyboard model ("pc98" gives 0x0D01, anything else,
// or no model, 0) and an override text such as KEYBOARD_SUBTYPE holds (decimal or 0x-hex; an
// unreadable override is ignored).
int32_t KeyboardSubtypeFor(std::string_view xkbModel, const char* overrideText);

// The XKB model configured on this system (/etc/default/keyboard), if any.
std::optional<std::string> ConfiguredKeyboardModel();

// The model that a keyboard configuration text of that form sets (XKBMODEL=..., quotes allowed,
// the last assignment wins), if any.
std::optional<std::string> KeyboardModelFromConfig(std::string_view config);

}  // namespace platform
