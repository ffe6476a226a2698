#include "platform/keyboard.h"

#include <stdlib.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

constexpr int32_t kPc98Subtype = 0x0D01;
constexpr int32_t kIbmSubtype = 0;
constexpr int32_t kJapaneseType = 7;
constexpr int32_t kEnhancedType = 4;
constexpr int32_t kFunctionKeys = 12;

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Decimal with an optional sign, or 0x-hex; the whole text must be the number.
std::optional<int32_t> ReadOverride(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return std::nullopt;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + 2, end, value, 16);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return static_cast<int32_t>(value);
  }
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;  // no "+-5"
  }
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

bool IsPc98Model(std::string_view model) {
  return model.substr(0, 4) == "pc98";
}

bool IsJapaneseModel(std::string_view model) {
  return IsPc98Model(model) || model.substr(0, 5) == "jp106";
}

}  // namespace

int32_t KeyboardSubtypeFor(std::string_view xkbModel, const char* overrideText) {
  if (overrideText != nullptr) {
    if (const auto value = ReadOverride(overrideText)) return *value;
  }
  return IsPc98Model(xkbModel) ? kPc98Subtype : kIbmSubtype;
}

std::optional<std::string> KeyboardModelFromConfig(std::string_view config) {
  std::optional<std::string> model;
  while (!config.empty()) {
    const size_t eol = config.find('\n');
    std::string_view line = TrimBlanks(config.substr(0, eol));
    config = eol == std::string_view::npos ? std::string_view() : config.substr(eol + 1);
    if (line.substr(0, 6) == "export") line = TrimBlanks(line.substr(6));
    if (line.substr(0, 9) != "XKBMODEL=") continue;
    std::string_view value = line.substr(9);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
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
  const std::string model = platform::ConfiguredKeyboardModel().value_or(std::string());
  switch (typeFlag) {
    case 0:
      return platform::IsJapaneseModel(model) ? platform::kJapaneseType : platform::kEnhancedType;
    case 1:
      return platform::KeyboardSubtypeFor(model, getenv("KEYBOARD_SUBTYPE"));
    case 2:
      return platform::kFunctionKeys;
    default:
      return 0;
  }
}
