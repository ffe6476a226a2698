// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/message_words.h"

#include <cstdio>

#include "ravelio/printer_ports.h"

namespace ravelio {

namespace {

// Characters that would not show as themselves on one line of a message.
bool Hidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The code point of the UTF-8 sequence at the start of text and its length; length 0 where the
// bytes are no UTF-8 (a stray byte, an overlong form, a surrogate, past U+10FFFF).
size_t Utf8At(std::string_view text, char32_t& c) {
  // The first byte is read before any length check, so text must not be empty; ShownSetting calls
  // this only while bytes remain.
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  size_t length = 0;
  // The smallest code point that needs this many bytes. E0 80 AF decodes to 0x2F, below 0x800, so
  // the last check refuses it as overlong.
  char32_t least = 0;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    c = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    c = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
    c = lead & 0x07;
    least = 0x10000;
  }
  // Length is still 0 for a byte that starts no sequence. A sequence cut off by the end of the
  // text is refused before byte(i) could read past it.
  if (length == 0 || length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// format must take exactly one unsigned value. The longest result here, 0x and eight digits, fits
// the buffer.
std::string Escape(const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string ShownSetting(std::string_view text) {
  std::string shown;
  size_t characters = 0;
  size_t at = 0;
  while (at < text.size() && characters < kShownSettingLength) {
    char32_t c = 0;
    const size_t length = Utf8At(text.substr(at), c);
    if (length == 0) {
      // Only the one bad byte is consumed, so decoding resumes right after it and valid text there
      // still shows.
      shown += Escape("\\x%02X", static_cast<unsigned char>(text[at]));
      at += 1;
    } else {
      if (!Hidden(c)) {
        shown.append(text.substr(at, length));
      } else if (c == U'\n') {
        shown += "\\n";
      } else if (c == U'\t') {
        shown += "\\t";
      } else if (c == U'\r') {
        shown += "\\r";
      } else if (c < 0x80) {
        shown += Escape("\\x%02X", c);
      } else {
        shown += Escape("\\u%04X", c);
      }
      at += length;
    }
    // An escape counts as one character, so the echo itself can be longer than
    // kShownSettingLength.
    ++characters;
  }
  // Bytes remain only when the limit stopped the loop: 65 letters give the first 64 and then the
  // total of 65.
  if (at < text.size()) shown += "…, " + std::to_string(text.size()) + " bytes in all";
  return shown;
}

std::string HexAddress(unsigned address) {
  return Escape("0x%X", address);
}

std::string HexId(int id) {
  // The mask keeps four digits even for a negative id: -1 gives ffff.
  return Escape("%04x", static_cast<unsigned>(id) & 0xFFFF);
}

std::string SettingWords(const char* variable, std::string_view text, bool isDefault) {
  return isDefault ? std::string(variable) + " (default " + std::string(text) + ")"
                   : std::string(variable) + "=" + ShownSetting(text);
}

void UnservedPorts::Note(uint16_t port) {
  // insert reports false for an address already noted, which keeps repeated polling of one port
  // from flooding standard error.
  if (!noted_.insert(port).second) return;
  std::string served;
  for (const int16_t data : kPrinterDataPorts) {
    served += (served.empty() ? "" : ", ") + HexAddress(static_cast<uint16_t>(data)) + " and " +
              HexAddress(static_cast<uint16_t>(StatusLineOf(data).port));
  }
  std::fprintf(stderr,
               "Ravelio.DLL: the %s backend serves the printer ports' data and status addresses "
               "(%s); %s reads 0 and writes nothing.\n",
               backend_, served.c_str(), HexAddress(port).c_str());
}

}  // namespace ravelio
