// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window: a label and a colour restored from Keeper.ini, saved again by END.
#pragma once

#include <QMainWindow>

#include "keeper/keeper_logic.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace keeper {

class FrmKeeper final : public QMainWindow {
 public:
  explicit FrmKeeper(platform::Desktop& desktop, QWidget* parent = nullptr);

  FrmKeeperLogic& Logic() { return logic_; }

  // The controls, by their names in the window.
  QLabel* Label1() const { return label1_; }
  QLabel* Label2() const { return label2_; }
  QLineEdit* Text1() const { return text1_; }
  QPushButton* EndButton() const { return end_; }

 private:
  void BuildControls();
  void ENDClick();

  FrmKeeperLogic logic_;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLineEdit* text1_ = nullptr;
  QPushButton* end_ = nullptr;
};

}  // namespace keeper
