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

  // The controls, by their names in the window, or by what they do where the name is an index.
  QLineEdit* Text2(int index) const { return text2_.at(static_cast<size_t>(index)); }
  QPushButton* ReadButton() const { return readButton_; }
  QPushButton* WriteButton() const { return writeButton_; }
  QLabel* Label1() const { return label1_; }
  QLineEdit* Text1() const { return text1_; }
  QPushButton* Command1() const { return command1_; }
  QMenu* AddressMenu() const { return addressMenu_; }
  QAction* AddressItem(int index) const { return addressItems_.at(static_cast<size_t>(index)); }

 private:
  // The handlers, by the controls they are bound to; index is that of the control in its array.
  void IOAdrClick(int index);
  void SELClick(int index);
  void Command1Click();

  void BuildControls();
  void BuildMenu();
  // Puts the check mark where the logic has it.
  void ShowCheckedItem();
  QLineEdit* BoxWidget(DIODemoBoxes::Box box) const;
  QString Text(DIODemoBoxes::Box box) const override;
  void SetText(DIODemoBoxes::Box box, const QString& text) override;

  DIODemoLogic logic_;
  std::array<QLineEdit*, 2> text2_{};
  QPushButton* readButton_ = nullptr;
  QPushButton* writeButton_ = nullptr;
  QLabel* label1_ = nullptr;
  QLineEdit* text1_ = nullptr;
  QPushButton* command1_ = nullptr;
  QMenu* addressMenu_ = nullptr;
  std::array<QAction*, 4> addressItems_{};
};

}  // namespace portprobe
