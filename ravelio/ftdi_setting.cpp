// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/ftdi_setting.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "ravelio/message_words.h"
#include "ravelio/pin_list.h"

namespace ravelio {

namespace {

// Digits of base 10 or 16 alone, at most max; a 0x before hexadecimal digits is allowed.
bool ParseNumber(std::string_view text, int base, long max, long& value) {
  text = TrimmedSetting(text);
  if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    value = value * base + digit;
  }
  return value <= max;
}

std::vector<std::string_view> Split(std::string_view text, char separator, size_t most) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < most) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.push_back(text);
  return parts;
}

std::string Ordinal(unsigned index) {
  static const char* const kWords[] = {"first", "second", "third", "fourth", "fifth"};
  if (index < std::size(kWords)) return kWords[index];
  return "number " + std::to_string(index + 1);
}

}  // namespace

bool ParseBoardChoice(std::string_view given, BoardChoice& choice, std::string& error) {
  using Kind = BoardChoice::Kind;
  choice = BoardChoice{};
  const std::string_view text = TrimmedSetting(given);
  if (text.empty()) return true;
  const std::string_view rest = text.size() >= 2 ? text.substr(2) : std::string_view{};
  long a = 0;
  long b = 0;
  long c = 0;
  bool valid = false;
  if (text.rfind("i:", 0) == 0) {
    const std::vector<std::string_view> parts = Split(rest, ':', 3);
    valid = (parts.size() == 2 || parts.size() == 3) && ParseNumber(parts[0], 16, 0xFFFF, a) &&
            ParseNumber(parts[1], 16, 0xFFFF, b) &&
            (parts.size() == 2 || ParseNumber(parts[2], 10, 255, c));
    choice.kind = Kind::kIds;
    choice.vendor = static_cast<int>(a);
    choice.product = static_cast<int>(b);
    choice.index = static_cast<unsigned>(c);
  } else if (text.rfind("d:", 0) == 0) {
    const std::vector<std::string_view> parts = Split(rest, '/', 2);
    valid =
        parts.size() == 2 && ParseNumber(parts[0], 10, 255, a) && ParseNumber(parts[1], 10, 255, b);
    choice.kind = Kind::kBusAddress;
    choice.bus = static_cast<int>(a);
    choice.address = static_cast<int>(b);
  } else if (text.rfind("s:", 0) == 0) {
    choice.kind = Kind::kSerial;
    const std::vector<std::string_view> parts = Split(rest, ':', 3);
    if (parts.size() == 3 && ParseNumber(parts[0], 16, 0xFFFF, a) &&
        ParseNumber(parts[1], 16, 0xFFFF, b) && !TrimmedSetting(parts[2]).empty()) {
      choice.vendor = static_cast<int>(a);
      choice.product = static_cast<int>(b);
      choice.serial = TrimmedSetting(parts[2]);
    } else {
      choice.serial = TrimmedSetting(rest);
    }
    valid = !choice.serial.empty();
  }
  if (!valid) {
    choice = BoardChoice{};
    error = "RAVELIO_BACKEND=ftdi: RAVELIO_FTDI=" + ShownSetting(given) +
            " names no board: write i:VENDOR:PRODUCT[:INDEX] with the ids in hexadecimal as lsusb "
            "shows them (i:0403:6010), s:SERIAL, s:VENDOR:PRODUCT:SERIAL or d:BUS/DEVICE "
            "(d:001/005, as lsusb shows bus and device), or leave it unset for the first FTDI "
            "board.";
  }
  return valid;
}

std::string ChoiceWords(const BoardChoice& choice) {
  using Kind = BoardChoice::Kind;
  const std::string ids =
      "vendor 0x" + HexId(choice.vendor) + ", product 0x" + HexId(choice.product);
  switch (choice.kind) {
    case Kind::kAny:
      return {};
    case Kind::kIds:
      return ids + (choice.index == 0 ? "" : ", the " + Ordinal(choice.index) + " such board");
    case Kind::kSerial:
      return (choice.vendor != 0 ? ids + ", " : std::string()) + "serial " +
             ShownSetting(choice.serial);
    case Kind::kBusAddress:
      return "bus " + std::to_string(choice.bus) + ", device " + std::to_string(choice.address);
  }
  return {};
}

}  // namespace ravelio
