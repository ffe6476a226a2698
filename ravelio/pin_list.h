// SPDX-License-Identifier: GPL-3.0-or-later
// Lines and pins as the settings give them: one entry, or a comma-separated list, blanks around
// each entry ignored; an entry is a decimal number or a name. The gpio backend's lines and the
// firmata backend's pins are read, and their lists' faults worded, the same way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravelio {

// The text without the blanks (spaces, tabs, line ends) around it.
std::string_view TrimmedSetting(std::string_view text);

// The entries of a comma-separated list, each trimmed; empty entries are kept ("1,,2" has three).
std::vector<std::string_view> ListEntries(std::string_view text);

// The value of decimal digits alone (no sign, no blanks), the largest unsigned where it is larger;
// nullopt for anything else.
std::optional<unsigned> DecimalNumber(std::string_view text);

struct PinEntry {
  enum Kind {
    kEmpty,
    kOffset,      // decimal digits alone: offset holds the value, or the largest unsigned
    kNumberLike,  // looks like a number but is none of ours (-1, +17, 0x11, 17.0): a name or
                  // nothing
    kName,
  };
  Kind kind;
  unsigned offset = 0;
};

PinEntry ParsePinEntry(std::string_view entry);

// The words of a list's faults, after the setting's name; noun is what an entry names ("line",
// "pin").
// " names 7 pins"
std::string NamesCountWords(std::size_t count, const char* noun);
// ": the pin of bit 2 is empty"
std::string EmptyEntryWords(unsigned bit, const char* noun);
// " is named twice, for bit 0 and bit 7."
std::string NamedTwiceWords(unsigned earlier, unsigned bit);
// " is also the data pin of bit 5 (RAVELIO_FIRMATA_DATA (default ...))."
std::string AlsoADataEntryWords(unsigned bit, const char* noun, const std::string& dataShown);

}  // namespace ravelio
