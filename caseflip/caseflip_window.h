// SPDX-License-Identifier: GPL-3.0-or-later
// The window CASEFLIP: a text box and the buttons that convert its case or end the program.
#pragma once

#include <QMainWindow>
#include <array>

#include "caseflip/caseflip_logic.h"

class QLineEdit;
class QPushButton;

namespace caseflip {

class CaseflipWindow final : public QMainWindow {
  Q_OBJECT

 public:
  explicit CaseflipWindow(platform::Desktop& desktop, QWidget* parent = nullptr);

  QLineEdit* Text1() const { return text1_; }
  QPushButton* Command1(int index) const { return command1_.at(index); }

 private:
  // The handler of the buttons Command1(0) to Command1(2).
  void Command1Click(int index);

  CaseflipLogic logic_;
  QLineEdit* text1_ = nullptr;
  std::array<QPushButton*, 3> command1_{};
};

}  // namespace caseflip
