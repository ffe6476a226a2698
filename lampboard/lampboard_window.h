// SPDX-License-Identifier: GPL-3.0-or-later
// LAMPBOARD, the one window of lampboard: the lamps of one printer port's data byte and the
// switches of its status byte, on the shared simulated I/O space.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>

#include "lampboard/lampboard_logic.h"
#include "platform/desktop.h"

class QAction;
class QLabel;
class QTimer;

namespace lampboard {

class LampRow;
class SwitchButton;
class SwitchRow;

class BoardWindow final : public QMainWindow {
  Q_OBJECT
 public:
  BoardWindow(LampBoard& board, platform::Desktop& desktop, QWidget* parent = nullptr);
  // Lets go of the switches still held, so that no start bit stays set behind the closed board.
  ~BoardWindow() override;

  // Starts the poll; tells the user once when the shared space could not be opened.
  void Start();
  // Reads the watched port, redraws what changed and sets when to read it next.
  void Refresh();

  LampRow* Lamps() const { return lamps_; }
  SwitchButton* StartSwitch() const { return startSwitch_; }
  // The switch of a status bit: the start switch for the start bit, else a small one.
  SwitchButton* Switch(int bit) const;
  SwitchRow* Switches() const { return statusRow_; }
  QLabel* DataByteLabel() const { return dataByteLabel_; }
  QLabel* StatusByteLabel() const { return statusByteLabel_; }
  QLabel* SpaceLabel() const { return spaceLabel_; }
  QAction* AddressItem(uint16_t address) const;
  QAction* ModeItem(SwitchMode mode) const;
  QAction* RecordItem() const { return recordItem_; }
  QTimer* PollTimer() const { return pollTimer_; }
  // Lets go of released switches once their bits have been held long enough.
  QTimer* HoldTimer() const { return holdTimer_; }

 private:
  void BuildMenus();
  void BuildControls();
  // The bit that small switch `index` stands for on the watched port.
  int SlideBit(size_t index) const;
  void PressSwitch(int bit);
  void ReleaseSwitch(int bit);
  void LetGoDue();
  void ChooseAddress(uint16_t address);
  void ChooseMode(SwitchMode mode);
  void TellSaveFailure();
  // Starts or stops the recording of what the board reads (its menu item's check).
  void Record(bool on);
  void TellRecordingTrouble();
  void ShowSpaceLine();
  void ShowMode();
  void ShowPort();
  void ShowData();
  void ShowStatus();

  LampBoard& board_;
  platform::Desktop& desktop_;
  QWidget* client_ = nullptr;
  QLabel* dataHeading_ = nullptr;
  LampRow* lamps_ = nullptr;
  QLabel* dataByteLabel_ = nullptr;
  QLabel* statusHeading_ = nullptr;
  SwitchRow* statusRow_ = nullptr;
  SwitchButton* startSwitch_ = nullptr;
  QLabel* startBitLabel_ = nullptr;
  // The small switches, in bit order, the start bit left out.
  std::array<SwitchButton*, 7> slides_{};
  QLabel* statusByteLabel_ = nullptr;
  QLabel* spaceLabel_ = nullptr;
  QTimer* pollTimer_ = nullptr;
  QTimer* holdTimer_ = nullptr;
  std::array<QAction*, kPrinterPorts.size()> addressItems_{};
  QAction* recordItem_ = nullptr;
  QAction* momentaryItem_ = nullptr;
  QAction* latchItem_ = nullptr;
};

}  // namespace lampboard
