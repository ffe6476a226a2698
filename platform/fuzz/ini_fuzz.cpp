// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as INI text: parsing, lookup and every kind of update must hold together.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ini_text.h"

namespace {

using namespace platform::ini;

void Check(bool ok) {
  if (!ok) abort();
}

// Names as the programs use them, in other cases, and with trail bytes that look like "]" or
// letters.
constexpr std::string_view kSections[] = {"FORM", "form", "System", "Text", "\x83\x5D", ""};
constexpr std::string_view kKeys[] = {"FrmKeeperLeft",
                                      "FRMKEEPERLEFT",
                                      "\xBB\xDD\xCC\xDF\xD9\x82\xCC\x90\x46",
                                      "\x83\x61",
                                      "k",
                                      "",
                                      " k\t",
                                      ";k"};

void CheckLines(const Document& doc) {
  const std::string_view text = doc.Text();
  size_t pos = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
  for (const Line& line : doc.Lines()) {
    Check(line.begin == pos && line.begin <= line.end && line.end <= line.next &&
          line.next <= text.size() && line.next > line.begin);
    if (line.kind == Line::Kind::kKey)
      Check(line.valueBegin > line.begin && line.valueBegin <= line.end);
    if (line.kind == Line::Kind::kBare) Check(line.valueBegin == 0);
    pos = line.next;
  }
  Check(pos == text.size());
}

}  // namespace

// Each text is parsed once; every lookup and update works on that one parse.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Document doc(text);
  CheckLines(doc);
  const uint8_t pick = size > 0 ? data[size - 1] : 0;
  const std::string_view section = kSections[pick % std::size(kSections)];
  const std::string_view key = kKeys[(pick / 8) % std::size(kKeys)];

  for (const std::string_view s : kSections)
    for (const std::string_view k : kKeys)
      if (const auto value = doc.Lookup(s, k)) {
        Check(value->data() >= text.data() && value->data() + value->size() <= text.data() + size);
        ReadInt(*value, -1);
      }

  // A stored value is what the next lookup finds.
  // Each of the names can be stored.
  Check(Storable(section, key, " 1095"));
  const std::string stored = doc.Update(section, key, std::string_view(" 1095"));
  const Document after(stored);
  CheckLines(after);
  const auto found = after.Lookup(section, key);
  Check(found && *found == "1095");

  // Removing never adds bytes.
  Check(doc.Update(section, key, std::nullopt).size() <= size);
  Check(doc.Update(section, std::nullopt, std::nullopt).size() <= size);

  // A cut stays inside the text and leaves room for the NUL.
  const size_t fits = FittingLength(text, pick);
  Check(fits <= text.size() && (pick == 0 ? fits == 0 : fits < pick));
  return 0;
}
