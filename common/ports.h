// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "common/portio.h"

// The port routines as a window's logic sees them; tests replace them with a scripted fake.
class Ports {
 public:
  virtual ~Ports() = default;
  virtual int16_t InpB(int16_t port) = 0;
  virtual void OutB(int16_t port, int16_t value) = 0;
  virtual void CHRVAL1(const char* text, int16_t* first, int16_t count) = 0;
};

// The port routines of the loaded Ravelio.DLL.
class LibraryPorts final : public Ports {
 public:
  int16_t InpB(int16_t port) override { return ::InpB(port); }
  void OutB(int16_t port, int16_t value) override { ::OutB(port, value); }
  void CHRVAL1(const char* text, int16_t* first, int16_t count) override {
    ::CHRVAL1(text, first, count);
  }
};
