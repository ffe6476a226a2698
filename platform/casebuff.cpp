// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cp932.h"
#include "platform/winapi.h"

namespace {

// Walks the text character by character, so that a trail byte is never seen as a letter.
template <typename Convert>
uint32_t ConvertBuffer(char* buffer, uint32_t length, Convert convert) {
  if (buffer == nullptr) return 0;
  for (uint32_t i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(buffer[i]);
    if (platform::IsCp932LeadByte(b)) {
      // A lead byte at the very end has no trail byte; it stays as it is.
      ++i;
      continue;
    }
    buffer[i] = static_cast<char>(convert(b));
  }
  return length;
}

}  // namespace

extern "C" {

uint32_t CharUpperBuffA(char* buffer, uint32_t length) {
  return ConvertBuffer(buffer, length, [](unsigned char b) {
    return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 'a' + 'A') : b;
  });
}

uint32_t CharLowerBuffA(char* buffer, uint32_t length) {
  return ConvertBuffer(buffer, length, [](unsigned char b) {
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b - 'A' + 'a') : b;
  });
}

}  // extern "C"
