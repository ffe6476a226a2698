// SPDX-License-Identifier: GPL-3.0-or-later
// A tick counter that stands still until the test moves it.
#pragma once

#include <cstdint>

#include "platform/clock.h"

class ManualClock final : public platform::TickClock {
 public:
  explicit ManualClock(int32_t start = 0) : now(start) {}
  int32_t Ticks() override { return now; }
  // Moves on by ms, wrapping like the real counter.
  void Advance(int32_t ms) {
    now = static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(ms));
  }
  int32_t now;
};
