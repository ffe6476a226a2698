// SPDX-License-Identifier: GPL-3.0-or-later
// A port library that says when it is torn down, as Ravelio.DLL closes its backend: its static's
// destructor writes "closed" to the file PORTIO_CLOSE_MARK names.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

struct Backend {
  ~Backend() {
    if (const char* mark = getenv("PORTIO_CLOSE_MARK")) {
      if (FILE* file = fopen(mark, "w")) {
        fputs("closed", file);
        fclose(file);
      }
    }
  }
  uint8_t bytes[0x10000] = {};
};

Backend& TheBackend() {
  static Backend backend;
  return backend;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t InpB(int16_t port) {
  return TheBackend().bytes[static_cast<uint16_t>(port)];
}
extern "C" __attribute__((visibility("default"))) void OutB(int16_t port, int16_t value) {
  TheBackend().bytes[static_cast<uint16_t>(port)] = static_cast<uint8_t>(value);
}
