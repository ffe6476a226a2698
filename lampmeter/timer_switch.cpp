// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/timer_switch.h"

#include <QTimer>

namespace lampmeter {

// QTimer::start restarts a running timer; enabling one that runs must not shift its period.
void QtTimerSwitch::Enable() {
  if (!timer_.isActive()) timer_.start();
}

void QtTimerSwitch::Disable() {
  timer_.stop();
}

bool QtTimerSwitch::IsEnabled() const {
  return timer_.isActive();
}

}  // namespace lampmeter
