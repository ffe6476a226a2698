// SPDX-License-Identifier: GPL-3.0-or-later
// Byte classes of CP932 (Shift-JIS) text, for code that walks ANSI text byte by byte.
#pragma once

namespace platform {

// The first byte of a double-byte character; the byte after it is its trail byte, whatever its
// value (trail bytes run from 0x40 and include letters, "\" and "]").
constexpr bool IsCp932LeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

}  // namespace platform
