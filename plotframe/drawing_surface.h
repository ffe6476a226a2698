// SPDX-License-Identifier: GPL-3.0-or-later
// The surface SC0: its background colour, the picture at its own size and the lines drawn since
// the last clearing, all held by the window's logic.
#pragma once

#include <QWidget>

namespace plotframe {

class ScaleDemoLogic;

class DrawingSurface final : public QWidget {
  Q_OBJECT

 public:
  DrawingSurface(const ScaleDemoLogic& logic, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ScaleDemoLogic& logic_;
};

}  // namespace plotframe
