// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ini_text.h"

#include <algorithm>
#include <cstring>

#include "platform/cp932.h"

namespace platform::ini {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

unsigned char FoldCase(unsigned char b) {
  return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

// Blanks cannot be trail bytes of CP932 (those start at 0x40), so trimming from either end never
// cuts a double-byte character.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A digit's value in bases up to 16; 16 or more for a byte that is no digit.
uint32_t DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  return 16;
}

std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

// Position of the last "]" that is not the trail byte of a double-byte character. The last one,
// so that a section name holding "]" reads back as it was written.
size_t FindClosingBracket(std::string_view s) {
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (IsCp932LeadByte(b) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (b == ']') found = i;
  }
  return found;
}

// Where the first line of text begins: after a byte-order mark, when there is one.
size_t FirstLine(std::string_view text) {
  return text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
}

// A key's name and value from the content of its line, which holds a "=" at eq.
void SplitKey(std::string_view text, std::string_view content, size_t eq, Line& line) {
  // "=" (0x3D) is never a trail byte, so the first one found is a real one.
  line.name = Trim(content.substr(0, eq));
  line.value = Unquote(Trim(content.substr(eq + 1)));
  line.valueBegin = static_cast<size_t>(content.data() - text.data()) + eq + 1;
}

// Finds line ends with memchr, once for CR and once for LF, and keeps the next of each: a text of
// one kind of line end never has the other searched for more than once.
class LineEnds {
 public:
  explicit LineEnds(std::string_view text)
      : text_(text), lf_(Search('\n', 0)), cr_(Search('\r', 0)) {}

  // The first CR or LF at or after from; the text's size when there is none. Most lines are
  // short: their end is looked for byte by byte first.
  size_t Next(size_t from) {
    const size_t near = std::min(text_.size(), from + 64);
    for (size_t i = from; i < near; ++i)
      if (text_[i] == '\n' || text_[i] == '\r') return i;
    if (near == text_.size()) return near;
    from = near;
    if (lf_ < from) lf_ = Search('\n', from);
    if (cr_ < from) cr_ = Search('\r', from);
    return std::min(lf_, cr_);
  }

 private:
  size_t Search(char c, size_t from) const {
    if (from >= text_.size()) return text_.size();
    const void* found = std::memchr(text_.data() + from, c, text_.size() - from);
    return found ? static_cast<size_t>(static_cast<const char*>(found) - text_.data())
                 : text_.size();
  }

  std::string_view text_;
  size_t lf_;
  size_t cr_;
};

Line ParseLine(std::string_view text, size_t begin, LineEnds& ends) {
  Line line;
  line.begin = begin;
  const size_t end = ends.Next(begin);
  line.end = end;
  line.next = end;
  if (end < text.size()) {
    line.next = end + 1;
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') line.next = end + 2;
  }

  const std::string_view content = Trim(text.substr(begin, end - begin));
  const size_t eq = content.find('=');
  if (content.empty()) {
    line.kind = Line::Kind::kBlank;
  } else if (content.front() == '[') {
    line.kind = Line::Kind::kSection;
    const std::string_view inner = content.substr(1);
    line.name = Trim(inner.substr(0, FindClosingBracket(inner)));
  } else if (eq != std::string_view::npos) {
    line.kind = content.front() == ';' ? Line::Kind::kComment : Line::Kind::kKey;
    SplitKey(text, content, eq, line);
  } else {
    line.kind = content.front() == ';' ? Line::Kind::kComment : Line::Kind::kBare;
    line.name = content;
  }
  return line;
}

// The first line at or after pos that holds more than a line end, with the last of the empty
// lines skipped on the way in last. Files of nothing but line ends are walked at the speed of a
// byte loop instead of a line parse each.
size_t SkipEmptyLines(std::string_view text, size_t pos, std::optional<Line>& last) {
  const size_t start = pos;
  const char* const data = text.data();
  const size_t size = text.size();
  while (pos < size && (data[pos] == '\n' || data[pos] == '\r')) ++pos;
  if (pos == start) return pos;
  Line empty;
  empty.kind = Line::Kind::kBlank;
  // A run of line ends starts a line at each byte but the LF of a CRLF.
  empty.begin = pos - 1;
  if (data[pos - 1] == '\n' && pos - start >= 2 && data[pos - 2] == '\r') empty.begin = pos - 2;
  empty.end = empty.begin;
  empty.next = pos;
  last = empty;
  return pos;
}

std::string KeyLine(std::string_view key, std::string_view value) {
  std::string out;
  out.reserve(key.size() + value.size() + 3);
  out.append(key).append("=").append(value).append("\r\n");
  return out;
}

// Inserts added at pos, first giving the line that ends there a line end if it has none.
std::string InsertAt(std::string_view text, size_t pos, const Line& before,
                     std::string_view added) {
  std::string out;
  out.reserve(text.size() + added.size() + 2);
  out.append(text.substr(0, pos));
  if (before.next == before.end) out.append("\r\n");
  out.append(added);
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::vector<Line> Parse(std::string_view text) {
  std::vector<Line> lines;
  LineEnds ends(text);
  size_t pos = FirstLine(text);
  while (pos < text.size()) {
    lines.push_back(ParseLine(text, pos, ends));
    pos = lines.back().next;
  }
  return lines;
}

bool NamesMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (IsCp932LeadByte(x) && i + 1 < a.size()) {
      // Lead bytes equal and trail bytes compared exactly: "ヂ" (0x83 0x61) is no "ャ" + "A".
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (FoldCase(x) != FoldCase(y)) return false;
  }
  return true;
}

namespace {

// What a lookup or an update of one section and key needs of a text, found in one pass that ends
// as soon as it knows. No list of lines is kept: a text of a million line ends costs no more
// than its bytes.
struct SectionScan {
  std::optional<Line> header;  // the first section of the name asked for
  size_t spanEnd = 0;          // the first byte of the header after it, or the text's end
  std::optional<Line> key;     // the key's first line in that section
  Line lastKey;                // the section's last key line (its header when it has none)
  std::optional<Line> last;    // the text's last line, when no such section was found
};

// Comments are keys to a name that begins with ";" (such a name is never a key line's), and a
// name without "=" is a key with no value: reads and writes take them so, and a write of its key
// gives it one.
bool HoldsKeyName(const Line& line) {
  return line.kind == Line::Kind::kKey || line.kind == Line::Kind::kBare ||
         line.kind == Line::Kind::kComment;
}

SectionScan Scan(std::string_view text, std::string_view section,
                 std::optional<std::string_view> key) {
  SectionScan scan;
  scan.spanEnd = text.size();
  const std::string_view wanted = Trim(section);
  const std::optional<std::string_view> wantedKey =
      key ? std::optional<std::string_view>(Trim(*key)) : std::nullopt;
  LineEnds ends(text);
  for (size_t pos = FirstLine(text); pos < text.size();) {
    std::optional<Line> empty;
    pos = SkipEmptyLines(text, pos, empty);
    if (empty && !scan.header) scan.last = empty;
    if (pos == text.size()) break;
    const Line line = ParseLine(text, pos, ends);
    pos = line.next;
    if (!scan.header) {
      if (line.kind == Line::Kind::kSection && NamesMatch(line.name, wanted)) {
        scan.header = line;
        scan.lastKey = line;
        scan.last.reset();
      } else {
        scan.last = line;
      }
      continue;
    }
    if (line.kind == Line::Kind::kSection) {
      scan.spanEnd = line.begin;
      break;
    }
    if (!HoldsKeyName(line)) continue;
    if (wantedKey && NamesMatch(line.name, *wantedKey)) {
      scan.key = line;
      break;
    }
    if (line.kind == Line::Kind::kKey) scan.lastKey = line;
  }
  return scan;
}

}  // namespace

std::optional<std::string_view> Document::Lookup(std::string_view section,
                                                 std::string_view key) const {
  return ini::Lookup(text_, section, key);
}

std::string Document::Update(std::string_view section, std::optional<std::string_view> key,
                             std::optional<std::string_view> value) const {
  return ini::Update(text_, section, key, value);
}

std::optional<std::string_view> Lookup(std::string_view text, std::string_view section,
                                       std::string_view key) {
  const SectionScan scan = Scan(text, section, key);
  if (!scan.key || scan.key->valueBegin == 0) return std::nullopt;
  return scan.key->value;
}

std::string Update(std::string_view text, std::string_view section,
                   std::optional<std::string_view> key, std::optional<std::string_view> value) {
  const SectionScan scan = Scan(text, section, key);

  if (!key) {
    if (!scan.header) return std::string(text);
    return std::string(text.substr(0, scan.header->begin)).append(text.substr(scan.spanEnd));
  }

  if (!scan.header) {
    if (!value) return std::string(text);
    std::string out(text);
    if (scan.last) {
      // Sections are kept apart by one blank line.
      if (scan.last->next == scan.last->end) out.append("\r\n");
      if (scan.last->kind != Line::Kind::kBlank) out.append("\r\n");
    }
    out.append("[").append(Trim(section)).append("]\r\n");
    out.append(KeyLine(Trim(*key), *value));
    return out;
  }

  if (scan.key) {
    const Line& line = *scan.key;
    if (!value) return std::string(text.substr(0, line.begin)).append(text.substr(line.next));
    if (line.valueBegin == 0) {
      const size_t nameEnd = static_cast<size_t>(line.name.data() - text.data()) + line.name.size();
      return std::string(text.substr(0, nameEnd))
          .append("=")
          .append(*value)
          .append(text.substr(line.end));
    }
    return std::string(text.substr(0, line.valueBegin))
        .append(*value)
        .append(text.substr(line.end));
  }
  if (!value) return std::string(text);

  // After the section's last key, so that comments and blank lines before the next section stay
  // with it; right after the header when the section has no key yet.
  return InsertAt(text, scan.lastKey.next, scan.lastKey, KeyLine(Trim(*key), *value));
}

bool Storable(std::string_view section, std::string_view key, std::string_view value) {
  const auto breaksLine = [](std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
  };
  if (breaksLine(section) || breaksLine(key) || breaksLine(value)) return false;
  const std::string_view name = Trim(key);
  return name.find('=') == std::string_view::npos && !name.starts_with('[');
}

int32_t ReadInt(std::string_view value, int32_t blankValue) {
  value = Trim(value);
  if (value.empty()) return blankValue;
  size_t i = 0;
  bool negative = false;
  if (value[i] == '+' || value[i] == '-') negative = value[i++] == '-';
  uint32_t base = 10;
  if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint32_t n = 0;
  for (; i < value.size(); ++i) {
    const uint32_t digit = DigitValue(value[i]);
    if (digit >= base) break;
    n = n * base + digit;
  }
  if (negative) n = 0u - n;
  return static_cast<int32_t>(n);
}

size_t FittingLength(std::string_view text, size_t size) {
  if (size == 0) return 0;
  const size_t room = size - 1;
  if (text.size() <= room) return text.size();
  // Walk whole characters up to the cut, so that a trail byte is never taken for a lead byte.
  size_t i = 0;
  while (i < room) {
    const size_t width = IsCp932LeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + width > room) break;
    i += width;
  }
  return i;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace platform::ini
