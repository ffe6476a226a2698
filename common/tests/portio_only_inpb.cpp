// SPDX-License-Identifier: GPL-3.0-or-later
// A port library that lacks OutB and CHRVAL1, to show how the binding copes with a missing routine.
#include <stdint.h>

extern "C" __attribute__((visibility("default"))) int16_t InpB(int16_t port) {
  return static_cast<int16_t>((port & 0xFF) ^ 0x5A);
}
