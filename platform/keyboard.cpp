// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keyboard.h"

#include <stdlib.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

// Answers GetKeyboardType from the XKB model set in /etc/default/keyboard, which is read again on
// each call. Flag 0 turns the model into a keyboard type; flag 1 turns it into a subtype, unless
// KEYBOARD_SUBTYPE holds a readable number, which then wins. The text parsing is kept apart from
// the file and environment access, and the one thing remembered between calls is that the warning
// was given.
constexpr int32_t kPc98Subtype = 0x0D01;
constexpr int32_t kIbmSubtype = 0;
constexpr int32_t kJapaneseType = 7;
constexpr int32_t kEnhancedType = 4;
constexpr int32_t kFunctionKeys = 12;

// A carriage return goes only from the back: lines are split at the line feed, so a CRLF file
// leaves one there.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool IsPc98Model(std::string_view model) {
  // substr clamps its length, so a shorter or empty model compares unequal instead of throwing.
  return model.substr(0, 4) == "pc98";
}

bool IsJapaneseModel(std::string_view model) {
  return IsPc98Model(model) || model.substr(0, 5) == "jp106";
}

// Said once per process, however often the programs ask.
void WarnUnreadableOverride(const char* text) {
  // exchange returns the earlier value, so only one of several threads calling at once prints.
  static std::atomic<bool> warned{false};
  if (warned.exchange(true)) return;
  std::fprintf(stderr,
               "KEYBOARD_SUBTYPE=\"%s\" is not a 32-bit decimal or 0x-hexadecimal number; it is "
               "ignored.\n",
               text);
}

}  // namespace

std::optional<int32_t> ReadKeyboardSubtype(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" stays decimal; parsing then stops at the "x" and the text is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // from_chars of an unsigned number takes no sign, so "+-5" and "0x-1" fail here.
  uint64_t magnitude = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, magnitude, base);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  // Two's complement both ways: 4294967295 is -1, and -2147483648 the lowest value.
  if (magnitude > (negative ? 0x80000000u : 0xFFFFFFFFu)) return std::nullopt;
  // The subtraction is done in 64 bits and the cast keeps the low 32: "-1" becomes 0xFFFFFFFF,
  // which reads back as -1.
  const auto bits = static_cast<uint32_t>(negative ? 0u - magnitude : magnitude);
  return static_cast<int32_t>(bits);
}

int32_t KeyboardSubtypeFor(std::string_view xkbModel, const char* overrideText) {
  if (overrideText != nullptr) {
    if (const auto value = ReadKeyboardSubtype(overrideText)) return *value;
  }
  return IsPc98Model(xkbModel) ? kPc98Subtype : kIbmSubtype;
}

std::optional<std::string> KeyboardModelFromConfig(std::string_view config) {
  std::optional<std::string> model;
  while (!config.empty()) {
    const size_t eol = config.find('\n');
    // Without a line feed eol is npos, and substr then takes all that is left, so an unended last
    // line counts.
    std::string_view line = TrimBlanks(config.substr(0, eol));
    config = eol == std::string_view::npos ? std::string_view() : config.substr(eol + 1);
    if (line.substr(0, 6) == "export") line = TrimBlanks(line.substr(6));
    // The name must be followed directly by "=", so a line commented out with "#" is passed over
    // too.
    if (line.substr(0, 9) != "XKBMODEL=") continue;
    std::string_view value = line.substr(9);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // An empty assignment also clears a model set by an earlier line.
    value = TrimBlanks(value);
    // The last assignment wins, as when the shell reads the file.
    model = value.empty() ? std::nullopt : std::optional<std::string>(value);
  }
  return model;
}

std::optional<std::string> ConfiguredKeyboardModel() {
  std::ifstream in("/etc/default/keyboard");
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return KeyboardModelFromConfig(text.str());
}

}  // namespace platform

extern "C" int32_t GetKeyboardType(int32_t typeFlag) {
  // No configured model becomes an empty name, which gives type 4 and subtype 0.
  const std::string model = platform::ConfiguredKeyboardModel().value_or(std::string());
  switch (typeFlag) {
    case 0:
      return platform::IsJapaneseModel(model) ? platform::kJapaneseType : platform::kEnhancedType;
    case 1: {
      const char* override = getenv("KEYBOARD_SUBTYPE");
      // An empty setting is no setting; any other text that is no number is said once.
      if (override != nullptr && !platform::TrimBlanks(override).empty() &&
          !platform::ReadKeyboardSubtype(override))
        platform::WarnUnreadableOverride(override);
      return platform::KeyboardSubtypeFor(model, override);
    }
    case 2:
      return platform::kFunctionKeys;
    default:
      return 0;
  }
}
