// SPDX-License-Identifier: GPL-3.0-or-later
// The window SINCEBOOT: a button that reports the seconds since the system started, and END.
#pragma once

#include <QMainWindow>
#include <array>

#include "sinceboot/sinceboot_logic.h"

class QPushButton;

namespace sinceboot {

class SincebootWindow final : public QMainWindow {
  Q_OBJECT

 public:
  SincebootWindow(platform::Desktop& desktop, platform::TickClock& clock,
                  QWidget* parent = nullptr);

  QPushButton* Command1(int index) const { return command1_.at(index); }

 private:
  // The handler of the buttons Command1(0) and Command1(1).
  void Command1Click(int index);

  SincebootLogic logic_;
  std::array<QPushButton*, 2> command1_{};
};

}  // namespace sinceboot
