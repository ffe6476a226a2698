// SPDX-License-Identifier: GPL-3.0-or-later
// METER: lampmeter's main window with the dial, the speed and volume bars, start and end buttons,
// the file menu and the address menu.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <map>

#include "common/ports.h"
#include "lampmeter/dial_surface.h"
#include "lampmeter/meter_engine.h"
#include "lampmeter/port_selection.h"
#include "lampmeter/timer_switch.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"

class QAction;
class QLabel;
class QPushButton;
class QScrollBar;

namespace lampmeter {

class DialWidget;
class OpenSaveWindow;

class MeterWindow final : public QMainWindow, private MeterControls {
 public:
  // The platform access must outlive the window. The window load runs here.
  MeterWindow(Ports& ports, platform::Desktop& desktop, platform::KeyboardInfo& keyboard,
              QWidget* parent = nullptr);
  ~MeterWindow() override;

  // The file menu's read item: the chooser, modally, then the loader unless it was cancelled.
  void ReadItem();
  // The file menu's exit item.
  void ExitItem();
  // A click on address menu item mnuAdritem(index).
  void AddressItemClicked(int index);

  MeterEngine& Engine() { return engine_; }
  PortSelection& Selection() { return selection_; }
  const DialSurface& Surface() const { return surface_; }
  QTimer& Timer1() { return timer1_; }
  QTimer& Timer2() { return timer2_; }
  // The chooser while it is open, else nullptr.
  OpenSaveWindow* Chooser() const { return chooser_; }
  QAction* FileItem(int index) const;
  QAction* AddressAction(int index) const;
  QPushButton* StartButton() const { return start_; }
  QPushButton* EndButton() const { return end0_; }
  QScrollBar* SpeedScroll() const { return speedScroll_; }
  QScrollBar* VolumeScroll() const { return volumeScroll_; }
  DialWidget* Dial() const { return vu_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString Caption() const override { return windowTitle(); }
  int SpeedValue() const override;
  int VolumeValue() const override;

  void Build();
  void BuildMenus();
  void Load();
  void MirrorChecks();
  void EndNow();
  // True once the program has ended: no further handler runs.
  bool Ended() const { return desktop_.Ended(); }
  void StopTimers();

  platform::Desktop& desktop_;
  Ports& ports_;
  QTimer timer1_;
  QTimer timer2_;
  QtTimerSwitch timer1Switch_{timer1_};
  QtTimerSwitch timer2Switch_{timer2_};
  DialSurface surface_;
  MeterEngine engine_;
  PortSelection selection_;

  DialWidget* vu_ = nullptr;
  QLabel* label1_[2] = {};
  QScrollBar* volumeScroll_ = nullptr;
  QScrollBar* speedScroll_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* end0_ = nullptr;
  std::map<int, QAction*> fileItems_;
  std::map<int, QAction*> addressItems_;
  OpenSaveWindow* chooser_ = nullptr;
};

}  // namespace lampmeter
