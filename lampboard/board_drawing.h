// SPDX-License-Identifier: GPL-3.0-or-later
// Where the lamps and switches of the board are drawn, as pure functions of the area they get.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>

namespace lampboard {

struct Circle {
  QPointF center;
  double radius = 0;
  bool Contains(QPointF point) const;
  QRectF Bounds() const;
};

// The eight lamps of a row drawn in an area of the given size, bit 0 at the left; the lower part
// of the area is left for the bit numbers.
std::array<Circle, 8> LampCircles(QSizeF area);
// Where the number of lamp `index` is written, under its lamp.
QRectF LampLabelRect(QSizeF area, int index);
// The column of the area that belongs to lamp `index`: its lamp and its number.
QRectF LampCell(QSizeF area, int index);

// The round cap of the start switch, centred in its widget; pressing it sinks it a little.
Circle StartCap(QSizeF area, bool down);

// A small slide switch: its slot, its knob (at the top when on) and its bit number above.
struct SlideShape {
  QRectF label;
  QRectF slot;
  QRectF knob;
};
SlideShape SlideSwitchShape(QSizeF area, bool on);

// The colours of a lamp: centre and rim of its glass.
struct LampColors {
  QColor centre;
  QColor rim;
};

// Every colour of the lamps, in one place: the glass in each state and what is drawn around it.
struct LampPalette {
  LampColors lit;
  LampColors dark;
  LampColors unplugged;  // the space could not be opened
  QColor haloInner;      // a lit lamp's halo, where it starts to fade
  QColor haloOuter;      // and at its edge
  QColor bezel;          // the ring around the glass
  QColor highlightLit;   // the glint towards the upper left, on a lit lamp
  QColor highlightDark;  // and on a dark one
};
extern const LampPalette kLampPalette;

LampColors LampColorsFor(bool lit, bool plugged);

}  // namespace lampboard
