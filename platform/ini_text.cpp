// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ini_text.h"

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

Line ParseLine(std::string_view text, size_t begin) {
  Line line;
  line.begin = begin;
  size_t end = begin;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  line.end = end;
  line.next = end;
  if (end < text.size()) {
    line.next = end + 1;
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') line.next = end + 2;
  }

  const std::string_view content = Trim(text.substr(begin, end - begin));
  if (content.empty()) {
    line.kind = Line::Kind::kBlank;
  } else if (content.front() == ';') {
    line.kind = Line::Kind::kComment;
  } else if (content.front() == '[') {
    line.kind = Line::Kind::kSection;
    const std::string_view inner = content.substr(1);
    line.name = Trim(inner.substr(0, FindClosingBracket(inner)));
  } else if (const size_t eq = content.find('='); eq != std::string_view::npos) {
    // "=" (0x3D) is never a trail byte, so the first one found is a real one.
    line.kind = Line::Kind::kKey;
    line.name = Trim(content.substr(0, eq));
    line.value = Unquote(Trim(content.substr(eq + 1)));
    line.valueBegin = static_cast<size_t>(content.data() - text.data()) + eq + 1;
  } else {
    line.kind = Line::Kind::kOther;
  }
  return line;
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
  size_t pos = 0;
  while (pos < text.size()) {
    lines.push_back(ParseLine(text, pos));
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

SectionScan Scan(std::string_view text, std::string_view section,
                 std::optional<std::string_view> key) {
  SectionScan scan;
  scan.spanEnd = text.size();
  const std::string_view wanted = Trim(section);
  for (size_t pos = 0; pos < text.size();) {
    const Line line = ParseLine(text, pos);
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
    if (line.kind != Line::Kind::kKey) continue;
    if (key && NamesMatch(line.name, *key)) {
      scan.key = line;
      break;
    }
    scan.lastKey = line;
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
  if (!scan.key) return std::nullopt;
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
    out.append("[").append(Trim(section)).append("]\r\n").append(KeyLine(*key, *value));
    return out;
  }

  if (scan.key) {
    const Line& line = *scan.key;
    if (!value) return std::string(text.substr(0, line.begin)).append(text.substr(line.next));
    return std::string(text.substr(0, line.valueBegin))
        .append(*value)
        .append(text.substr(line.end));
  }
  if (!value) return std::string(text);

  // After the section's last key, so that comments and blank lines before the next section stay
  // with it; right after the header when the section has no key yet.
  return InsertAt(text, scan.lastKey.next, scan.lastKey, KeyLine(*key, *value));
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
