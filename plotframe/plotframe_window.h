// SPDX-License-Identifier: GPL-3.0-or-later
// The window ScaleDemo: the surface SC0, the draw and end buttons, and the four boxes with their
// labels that set the surface's coordinate system.
#pragma once

#include <QMainWindow>
#include <array>

#include "plotframe/plotframe_logic.h"

class QLabel;
class QLineEdit;
class QPushButton;
namespace plotframe {

class DrawingSurface;

class ScaleDemoWindow final : public QMainWindow {
  Q_OBJECT

 public:
  // Runs the start-up steps; the window is shown by the caller afterwards.
  explicit ScaleDemoWindow(platform::Desktop& desktop, QWidget* parent = nullptr);
  ~ScaleDemoWindow() override;

  ScaleDemoLogic& Logic() { return logic_; }
  DrawingSurface* Sc0() const { return sc0_; }
  QPushButton* Command1(int index) const { return command1_.at(index); }
  QLabel* Label1(int index) const { return label1_.at(index); }
  QLineEdit* Text1(int index) const { return text1_.at(index); }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The handler of the buttons Command1(0) and Command1(1).
  void Command1Click(int index);
  // Tells a screen reader, by the surface's description, that the curve was drawn and in what.
  void TellDrawn();

  ScaleDemoLogic logic_;
  DrawingSurface* sc0_ = nullptr;
  std::array<QPushButton*, 2> command1_{};
  std::array<QLabel*, 4> label1_{};
  std::array<QLineEdit*, 4> text1_{};
  QWindow* watchedWindow_ = nullptr;
};

}  // namespace plotframe
