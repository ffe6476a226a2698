// SPDX-License-Identifier: GPL-3.0-or-later
// VU on screen: a sunken two-pixel frame showing a DialSurface's image. To screen readers it is a
// read-only level indicator whose value is the level the needle shows, in percent of the full
// scale.
#pragma once

#include <QFrame>
#include <functional>

#include "lampmeter/dial_surface.h"

namespace lampmeter {

class DialWidget final : public QFrame {
 public:
  // The surface must outlive every paint of the widget; the widget repaints whenever the surface
  // changes. Either may be destroyed first (a window's members go before its child widgets).
  explicit DialWidget(DialSurface& surface, QWidget* parent = nullptr);

  // Where the level shown comes from (the engine); 0 until one is given.
  void SetLevelSource(std::function<double()> level) { level_ = std::move(level); }
  double Level() const { return level_ ? level_() : 0.0; }
  // Tells screen readers when the level shown has changed since they were last told; costs
  // nothing while none listens.
  void LevelChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  DialSurface& surface_;
  // The drawing area inside the frame, kept from the last resize: each tick asks for it.
  QRect area_;
  std::function<double()> level_;
  int toldLevel_ = 0;  // the level in percent screen readers were last told of
};

}  // namespace lampmeter
