// SPDX-License-Identifier: GPL-3.0-or-later
// What the window SINCEBOOT's buttons do: the seconds since the system started, from its tick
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

  // Reads the counter afresh and shows the seconds in a message.
  void ReportSeconds();
  void EndProgram();

 private:
  platform::Desktop& desktop_;
  platform::TickClock& clock_;
};

}  // namespace sinceboot
