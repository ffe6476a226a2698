// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampboard/board_drawing.h"

#include <algorithm>
#include <cmath>

namespace lampboard {

// Squared distances are compared, so no root is taken; a point exactly on the rim counts as
// inside.
bool Circle::Contains(QPointF point) const {
  const double dx = point.x() - center.x();
  const double dy = point.y() - center.y();
  return dx * dx + dy * dy <= radius * radius;
}

QRectF Circle::Bounds() const {
  return {center.x() - radius, center.y() - radius, 2 * radius, 2 * radius};
}

namespace {

// Share of the lamp row's height kept for the bit numbers.
constexpr double kLabelBand = 0.26;

}  // namespace

// Each lamp is centred in its eighth of the width, with a radius bounded by both directions. In an
// area of 332 by 72 the pitch is 41.5 and the zone 53.28, so the radius is min(15.77, 21.31) =
// 15.77 and lamp 0 is centred at (20.75, 29.3).
std::array<Circle, 8> LampCircles(QSizeF area) {
  std::array<Circle, 8> lamps{};
  const double pitch = area.width() / 8.0;
  const double zone = area.height() * (1.0 - kLabelBand);
  // A default QSizeF is -1 by -1; the outer max keeps the radius from going negative for such an
  // area.
  const double radius = std::max(0.0, std::min(pitch * 0.38, zone * 0.40));
  for (int i = 0; i < 8; ++i) {
    lamps[i] = {QPointF(pitch * (i + 0.5), zone * 0.55), radius};
  }
  return lamps;
}

// Pitch and zone must be worked out as in LampCircles, or the numbers drift away from their lamps.
QRectF LampLabelRect(QSizeF area, int index) {
  const double pitch = area.width() / 8.0;
  const double zone = area.height() * (1.0 - kLabelBand);
  return {pitch * index, zone, pitch, area.height() - zone};
}

QRectF LampCell(QSizeF area, int index) {
  const double pitch = area.width() / 8.0;
  return {pitch * index, 0, pitch, area.height()};
}

Circle StartCap(QSizeF area, bool down) {
  const double side = std::min(area.width(), area.height());
  const double radius = side * (down ? 0.35 : 0.37);
  return {QPointF(area.width() / 2.0, area.height() / 2.0 + (down ? side * 0.015 : 0.0)), radius};
}

// In an area of 28 by 62 the label takes 18.6, and the slot is 17.36 wide and 42.4 high.
SlideShape SlideSwitchShape(QSizeF area, bool on) {
  const double w = area.width();
  const double h = area.height();
  const double labelHeight = h * 0.30;
  const double slotWidth = std::min(w * 0.62, h * 0.40);
  const QRectF slot((w - slotWidth) / 2.0, labelHeight, slotWidth, h - labelHeight - 1.0);
  const double inset = std::max(1.5, slotWidth * 0.12);
  // At 48% of the slot's inner height, the knob's on and off positions do not overlap.
  const double knobHeight = (slot.height() - 2 * inset) * 0.48;
  const double knobTop = on ? slot.top() + inset : slot.bottom() - inset - knobHeight;
  const QRectF knob(slot.left() + inset, knobTop, slot.width() - 2 * inset, knobHeight);
  return {QRectF(0, 0, w, labelHeight), slot, knob};
}

const LampPalette kLampPalette{
    .lit = {QColor(255, 246, 170), QColor(255, 196, 16)},
    .dark = {QColor(96, 92, 60), QColor(58, 56, 36)},
    .unplugged = {QColor(92, 92, 92), QColor(58, 58, 58)},
    .haloInner = QColor(255, 200, 40, 120),
    .haloOuter = QColor(255, 200, 40, 0),
    .bezel = QColor(14, 16, 20),
    .highlightLit = QColor(255, 255, 255, 150),
    .highlightDark = QColor(255, 255, 255, 40),
};

// Unplugged wins over lit, so the last byte read cannot light a lamp without a space.
LampColors LampColorsFor(bool lit, bool plugged) {
  if (!plugged) return kLampPalette.unplugged;
  return lit ? kLampPalette.lit : kLampPalette.dark;
}

}  // namespace lampboard
