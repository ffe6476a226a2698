// SPDX-License-Identifier: GPL-3.0-or-later
// Lines and pins as the settings give them: one entry, or a comma-separated list, blanks around
// each entry ignored; an entry is a decimal offset or a name.
#pragma once

#include <string_view>
#include <vector>

namespace ravelio {

// The text without the blanks (spaces, tabs, line ends) around it.
std::string_view TrimmedSetting(std::string_view text);

// The entries of a comma-separated list, each trimmed; empty entries are kept ("1,,2" has three).
std::vector<std::string_view> ListEntries(std::string_view text);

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

}  // namespace ravelio
