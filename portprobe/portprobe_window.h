// SPDX-License-Identifier: GPL-3.0-or-later
// The port probe window: an address menu, INP and OUT buttons and the time of one access.
#pragma once

#include <QMainWindow>
#include <array>

#include "portprobe/portprobe_logic.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace portprobe {

class DIODemo final : public QMainWindow, private DIODemoBoxes {
 public:
  DIODemo(Ports& ports, platform::Desktop& desktop, platform::TickClock& clock,
          QWidget* parent = nullptr);

  DIODemoLogic& Logic() { return logic_; }

  // The controls, by their names in the window.
  QLineEdit* Text2(int index) const { return text2_.at(static_cast<size_t>(index)); }
  QPushButton* SEL(int index) const { return index == DIODemoLogic::kWrite ? out_ : inp_; }
  QLabel* Label1() const { return label1_; }
  QLineEdit* Text1() const { return text1_; }
  QPushButton* Command1() const { return command1_; }
  QMenu* MnuSamp() const { return mnuSamp_; }
  QAction* IOAdr(int index) const { return ioAdr_.at(static_cast<size_t>(index)); }

 private:
  void BuildControls();
  void BuildMenu();
  // Puts the check mark where the logic has it.
  void ShowCheckedItem();
  QLineEdit* BoxWidget(DIODemoBoxes::Box box) const;
  QString Text(DIODemoBoxes::Box box) const override;
  void SetText(DIODemoBoxes::Box box, const QString& text) override;

  DIODemoLogic logic_;
  std::array<QLineEdit*, 2> text2_{};
  QPushButton* inp_ = nullptr;
  QPushButton* out_ = nullptr;
  QLabel* label1_ = nullptr;
  QLineEdit* text1_ = nullptr;
  QPushButton* command1_ = nullptr;
  QMenu* mnuSamp_ = nullptr;
  std::array<QAction*, 4> ioAdr_{};
};

}  // namespace portprobe
