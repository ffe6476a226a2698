// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/pin_list.h"

#include <limits>

namespace ravelio {

std::string_view TrimmedSetting(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> ListEntries(std::string_view text) {
  std::vector<std::string_view> entries;
  while (true) {
    const std::size_t comma = text.find(',');
    entries.push_back(TrimmedSetting(text.substr(0, comma)));
    if (comma == std::string_view::npos) return entries;
    text.remove_prefix(comma + 1);
  }
}

PinEntry ParsePinEntry(std::string_view entry) {
  if (entry.empty()) return {PinEntry::kEmpty};
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  bool digits = true;
  for (const char c : entry) digits = digits && digit(c);
  if (digits) {
    constexpr unsigned kMost = std::numeric_limits<unsigned>::max();
    unsigned value = 0;
    for (const char c : entry) {
      const unsigned next = static_cast<unsigned>(c - '0');
      value = value > (kMost - next) / 10 ? kMost : value * 10 + next;
    }
    return {PinEntry::kOffset, value};
  }
  const char first = entry.front();
  if (digit(first) || first == '-' || first == '+' || first == '.') return {PinEntry::kNumberLike};
  return {PinEntry::kName};
}

}  // namespace ravelio
