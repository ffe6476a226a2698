// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/dial_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

namespace lampmeter {

namespace {

// The picture's 16 colours. The greys and the light reds take the antialiased edges, so that the
// arc stays smooth after the reduction to the palette. The needle's dark green is not among them,
// so the needle always stands out.
const QList<QRgb>& Palette() {
  static const QList<QRgb> palette{
      qRgb(0, 0, 0),       qRgb(198, 198, 198), qRgb(198, 222, 198), qRgb(57, 57, 57),
      qRgb(99, 99, 99),    qRgb(132, 132, 132), qRgb(165, 165, 165), qRgb(231, 231, 231),
      qRgb(255, 255, 255), qRgb(189, 0, 0),     qRgb(206, 99, 99),   qRgb(198, 156, 156),
      qRgb(82, 82, 82),    qRgb(140, 181, 140), qRgb(115, 0, 0),     qRgb(181, 206, 181),
  };
  return palette;
}

const QColor kGround(198, 198, 198);
const QColor kPaleGreen(198, 222, 198);
const QColor kInk(0, 0, 0);
const QColor kRed(189, 0, 0);

// The scale arc: a circle through about (5, 43), (80, 26) and (156, 43).
constexpr double kCentreX = 80.5;
constexpr double kCentreY = 202.0;
constexpr double kRadius = 176.0;
constexpr double kLeftX = 5.0;
constexpr double kRightX = 156.0;

// 5 x 7 glyphs of the few characters the face carries ("#" is ink).
struct Glyph {
  char ch;
  int width;
  std::array<std::string_view, 7> rows;
};

constexpr std::array<Glyph, 8> kGlyphs{{
    {'0', 5, {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'1', 5, {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', 5, {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', 5, {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."}},
    {'-', 3, {"...", "...", "...", "###", "...", "...", "..."}},
    {'+', 5, {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'d', 5, {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"}},
    {'B', 5, {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
}};

const Glyph* FindGlyph(char ch) {
  for (const Glyph& g : kGlyphs) {
    if (g.ch == ch) return &g;
  }
  return nullptr;
}

int TextWidth(std::string_view text) {
  int width = 0;
  for (char ch : text) {
    if (const Glyph* g = FindGlyph(ch)) width += g->width + 1;
  }
  return width > 0 ? width - 1 : 0;
}

// Text centred on (cx, cy), kept inside [minX, maxX] horizontally; each dot of a glyph is one
// logical pixel square.
void DrawText(QPainter& painter, std::string_view text, double cx, double cy, QColor colour,
              int minX, int maxX) {
  const int width = TextWidth(text);
  int x = static_cast<int>(std::lround(cx - width / 2.0));
  x = std::clamp(x, minX, maxX - width);
  const int y = static_cast<int>(std::lround(cy - 3.5));
  for (char ch : text) {
    const Glyph* g = FindGlyph(ch);
    if (!g) continue;
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < g->width; ++col) {
        if (g->rows[row][col] == '#') painter.fillRect(QRect(x + col, y + row, 1, 1), colour);
      }
    }
    x += g->width + 1;
  }
}

// The arc's angle (from straight up, clockwise positive) at horizontal position x.
double AngleAt(double x) {
  return std::asin((x - kCentreX) / kRadius);
}

QPointF OnCircle(double angle, double radius) {
  return {kCentreX + radius * std::sin(angle), kCentreY - radius * std::cos(angle)};
}

// Degrees as QPainter's arcs count them: from three o'clock, counter-clockwise.
double QtDegrees(double angle) {
  return 90.0 - angle * 180.0 / std::numbers::pi;
}

void StrokeArc(QPainter& painter, double radius, double fromAngle, double toAngle) {
  QPainterPath path;
  const QRectF box(kCentreX - radius, kCentreY - radius, 2 * radius, 2 * radius);
  path.arcMoveTo(box, QtDegrees(fromAngle));
  path.arcTo(box, QtDegrees(fromAngle), QtDegrees(toAngle) - QtDegrees(fromAngle));
  painter.drawPath(path);
}

struct Mark {
  double x;               // where the tick meets the arc
  std::string_view text;  // empty for a minor tick
  bool red;
};

// Major ticks at the labelled points; minor ticks at -7, -5, -2, -1, +1 and +2 dB, placed
// between their labelled neighbours in proportion to the decibels.
constexpr std::array<Mark, 11> kMarks{{
    {18, "-20", false},
    {50, "-10", false},
    {50 + 41.0 * 3 / 7, "", false},
    {50 + 41.0 * 5 / 7, "", false},
    {91, "-3", false},
    {101, "", false},
    {111, "", false},
    {121, "0", false},
    {121 + 28.0 / 3, "", true},
    {121 + 56.0 / 3, "", true},
    {149, "+3", true},
}};

}  // namespace

QImage DialPicture(double pixelRatio) {
  QImage canvas(static_cast<int>(std::lround(kDialPictureWidth * pixelRatio)),
                static_cast<int>(std::lround(kDialPictureHeight * pixelRatio)),
                QImage::Format_RGB32);
  canvas.setDevicePixelRatio(pixelRatio);
  canvas.fill(kGround);

  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);

    // The red zone from 0 dB to the end of the scale, a broad band just inside the arc.
    painter.setPen(QPen(kRed, 3.0, Qt::SolidLine, Qt::FlatCap));
    StrokeArc(painter, kRadius - 2.0, AngleAt(121), AngleAt(kRightX));

    painter.setPen(QPen(kInk, 1.0, Qt::SolidLine, Qt::FlatCap));
    StrokeArc(painter, kRadius, AngleAt(kLeftX), AngleAt(kRightX));

    for (const Mark& mark : kMarks) {
      const double angle = AngleAt(mark.x);
      const double length = mark.text.empty() ? 4.0 : 7.0;
      painter.setPen(QPen(mark.red ? kRed : kInk, mark.text.empty() ? 1.0 : 1.2));
      painter.drawLine(OnCircle(angle, kRadius), OnCircle(angle, kRadius + length));
    }

    // The plate along the bottom, over which the needle's foot disappears.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(QPoint(24, 88), QPoint(134, 99)), kPaleGreen);
  }

  {
    QPainter painter(&canvas);
    for (const Mark& mark : kMarks) {
      if (mark.text.empty()) continue;
      const QPointF at = OnCircle(AngleAt(mark.x), kRadius + 13.0);
      DrawText(painter, mark.text, at.x(), at.y(), mark.red ? kRed : kInk, 1, 155);
    }
    DrawText(painter, "dB", 77, 75, kInk, 0, kDialPictureWidth);
  }

  // On a denser screen the antialiased edges keep all their shades.
  if (pixelRatio != 1.0) return canvas;
  return canvas.convertToFormat(QImage::Format_Indexed8, Palette(),
                                Qt::ThresholdDither | Qt::AvoidDither);
}

}  // namespace lampmeter
