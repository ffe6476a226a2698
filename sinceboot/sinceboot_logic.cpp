// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinceboot/sinceboot_logic.h"

#include "common/numbers.h"

namespace sinceboot {

QString SecondsMessage(int32_t ticks) {
  // Past 24.8 days of uptime the signed reading, and so the figure, is negative.
  const double seconds = ticks / 1000.0;
  return QStringLiteral("Windowsを起動してから") + PlainNumber(seconds) +
         QStringLiteral(" 秒経過しています。");
}

void SincebootLogic::ReportSeconds() {
  desktop_.Inform(SecondsMessage(clock_.Ticks()));
}

void SincebootLogic::EndProgram() {
  desktop_.EndProgram();
}

}  // namespace sinceboot
