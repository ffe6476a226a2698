// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "platform/winapi.h"

namespace platform {

// The millisecond tick counter as the programs read it.
class TickClock {
 public:
  virtual ~TickClock() = default;
  // GetTickCount read as a signed 32-bit integer: after 2147483647 comes -2147483648.
  virtual int32_t Ticks() = 0;
};

class SystemTickClock final : public TickClock {
 public:
  int32_t Ticks() override { return static_cast<int32_t>(GetTickCount()); }
};

}  // namespace platform
