// SPDX-License-Identifier: GPL-3.0-or-later
// The text of an INI file as the profile routines read and change it, kept apart from the file
// handling so that it can be tested and fuzzed on plain byte buffers. All texts are CP932 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

// One line of INI text, with offsets into the text it was parsed from.
struct Line {
  enum class Kind {
    kBlank,    // nothing but blanks
    kComment,  // first non-blank byte is ";"; a key only to a name that begins with ";"
    kSection,  // "[name]", up to the last "]"; without one the name runs to the end of the line
    kKey,      // "name=value"
    kBare,     // a name without "=": a key that holds no value
  };
  Kind kind = Kind::kBlank;
  // Section or key name, blanks trimmed; a comment's is what a key line's would be.
  std::string_view name;
  std::string_view value;  // key value, blanks and one pair of matching quotes removed
  size_t begin = 0;        // first byte of the line
  size_t end = 0;          // one past its last byte, line end excluded
  size_t next = 0;         // first byte of the next line (after CR, LF or CRLF)
  size_t valueBegin = 0;   // the byte after the "=", 0 for a line without one
};

// The UTF-8 byte-order mark some editors put at the start of a file. It belongs to no line: the
// lines begin after it, and every update keeps it.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Splits text into lines; CR, LF and CRLF all end a line. A final line without a line end counts.
std::vector<Line> Parse(std::string_view text);

// Section and key names match without regard to the case of single-byte letters; the bytes of
// a double-byte character, trail bytes in the letter range included, must match exactly.
bool NamesMatch(std::string_view a, std::string_view b);

// INI text with its lines parsed once, for code that walks the lines; lookups and updates work as
// the functions below. The text must outlive it.
class Document {
 public:
  explicit Document(std::string_view text) : text_(text), lines_(Parse(text)) {}

  std::string_view Text() const { return text_; }
  const std::vector<Line>& Lines() const { return lines_; }

  // Lookup(Text(), section, key).
  std::optional<std::string_view> Lookup(std::string_view section, std::string_view key) const;
  // Update(Text(), section, key, value).
  std::string Update(std::string_view section, std::optional<std::string_view> key,
                     std::optional<std::string_view> value) const;

 private:
  std::string_view text_;
  std::vector<Line> lines_;
};

// The value under key in the first section named section, or nothing when either is missing.
// Section and key names match with the blanks around them removed, on both sides; a key that
// begins with ";" matches the comment line of that name. The first line of the key's name in the
// section counts: a name without "=" there holds no value. One pass over the text that keeps no
// list of its lines, and that ends at the key.
std::optional<std::string_view> Lookup(std::string_view text, std::string_view section,
                                       std::string_view key);

// The text after storing value under section/key, matched as Lookup matches them. A key that
// exists keeps its line, only the bytes after its "=" change (a name without "=" gets one); a
// missing key (named without the blanks around it) is added after the last key of its section, a
// missing section (likewise) at the end of the text. No key removes the whole section, no value
// removes the key. Every other byte of the text stays as it was; added lines end in CRLF. Like
// Lookup, it keeps no list of lines.
std::string Update(std::string_view text, std::string_view section,
                   std::optional<std::string_view> key, std::optional<std::string_view> value);

// True when section, key and value can be stored so that Lookup finds them again: no line end in
// any of them, and a key that holds no "=" and, blanks trimmed, does not begin with "[". Update
// of other names would write lines that read back as something else.
bool Storable(std::string_view section, std::string_view key, std::string_view value);

// A value read as an integer: blanks, an optional sign, then "0x" and hex digits or decimal
// digits, up to the first other byte; digits beyond 32 bits wrap around. 0 for a value with no
// digits ("???"), blankValue for an empty value or one of blanks only.
int32_t ReadInt(std::string_view value, int32_t blankValue);

// How many bytes of text fit a buffer of size bytes with its ending NUL, without cutting a
// double-byte character in two: a character that does not fit whole is left out.
size_t FittingLength(std::string_view text, size_t size);

// text without its trailing blanks.
std::string_view TrimTrailingBlanks(std::string_view text);

}  // namespace platform::ini
