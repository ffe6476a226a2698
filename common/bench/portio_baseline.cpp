// SPDX-License-Identifier: GPL-3.0-or-later
// The shortest call into a shared library that a port call can be: an exported function that
// loads or stores one byte of a mapped page, and nothing else.
#include <stdint.h>

namespace {
volatile uint8_t* bytes = nullptr;
}

extern "C" {

__attribute__((visibility("default"))) void BaselineMap(volatile uint8_t* mapped) {
  bytes = mapped;
}

__attribute__((visibility("default"))) int16_t BaselineInpB(int16_t port) {
  return bytes[static_cast<uint16_t>(port)];
}

__attribute__((visibility("default"))) void BaselineOutB(int16_t port, int16_t value) {
  bytes[static_cast<uint16_t>(port)] = static_cast<uint8_t>(value);
}

}  // extern "C"
