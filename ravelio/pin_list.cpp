// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/pin_list.h"

#include <limits>

namespace ravelio {

namespace {

// Splits a setting into trimmed entries, sorts each into empty, number, number-like or name, and
// builds the phrases that report faults in a list. The views returned point into the caller's
// text, which must outlive them. Nothing here fails outright: a bad entry comes back as a kind or
// nullopt for the caller to word.
bool Digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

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
    // The last entry is stored before this test, so an empty text gives one empty entry and "1,"
    // gives two.
    if (comma == std::string_view::npos) return entries;
    text.remove_prefix(comma + 1);
  }
}

std::optional<unsigned> DecimalNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (!Digit(c)) return std::nullopt;
  }
  constexpr unsigned kMost = std::numeric_limits<unsigned>::max();
  unsigned value = 0;
  for (const char c : text) {
    const unsigned next = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so nothing wraps: 429496729 followed by 5 gives exactly
    // 4294967295, followed by 6 it is capped there. Once capped, further digits leave it so.
    value = value > (kMost - next) / 10 ? kMost : value * 10 + next;
  }
  return value;
}

PinEntry ParsePinEntry(std::string_view entry) {
  if (entry.empty()) return {PinEntry::kEmpty};
  if (const std::optional<unsigned> value = DecimalNumber(entry)) {
    return {PinEntry::kOffset, *value};
  }
  const char first = entry.front();
  // DecimalNumber has already taken plain digits, so a leading digit here means something like
  // 0x11 or 17.0.
  if (Digit(first) || first == '-' || first == '+' || first == '.') return {PinEntry::kNumberLike};
  return {PinEntry::kName};
}

std::string NamesCountWords(std::size_t count, const char* noun) {
  return " names " + std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string EmptyEntryWords(unsigned bit, const char* noun) {
  return ": the " + std::string(noun) + " of bit " + std::to_string(bit) + " is empty";
}

std::string NamedTwiceWords(unsigned earlier, unsigned bit) {
  return " is named twice, for bit " + std::to_string(earlier) + " and bit " + std::to_string(bit) +
         ".";
}

std::string AlsoADataEntryWords(unsigned bit, const char* noun, const std::string& dataShown) {
  return " is also the data " + std::string(noun) + " of bit " + std::to_string(bit) + " (" +
         dataShown + ").";
}

}  // namespace ravelio
