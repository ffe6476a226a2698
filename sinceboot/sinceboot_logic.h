// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of the window SINCEBOOT: the seconds since the system started, from its tick
// counter.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/clock.h"
#include "platform/desktop.h"

namespace sinceboot {

// The message for a tick count read as a signed 32-bit integer.
QString SecondsMessage(int32_t ticks);

class SincebootLogic {
 public:
  SincebootLogic(platform::Desktop& desktop, platform::TickClock& clock)
      : desktop_(desktop), clock_(clock) {}

  // Command1(0) reads the counter afresh and shows the seconds; Command1(1) ends the program.
  void Command1Click(int index);

 private:
  platform::Desktop& desktop_;
  platform::TickClock& clock_;
};

}  // namespace sinceboot
