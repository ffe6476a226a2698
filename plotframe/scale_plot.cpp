// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotframe/scale_plot.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "common/numbers.h"

namespace plotframe {

namespace {

int RoundIntoInt16Range(double value) {
  if (const auto rounded = RoundToInt16(value)) return *rounded;
  return value < 0 ? INT16_MIN : INT16_MAX;
}

}  // namespace

QPointF ToPixel(const ScaleSystem& scale, QSize area, QPointF point) {
  return {(point.x() - double(scale.left)) / double(scale.width) * area.width(),
          (point.y() - double(scale.top)) / double(scale.height) * area.height()};
}

QPoint PixelOf(const ScaleSystem& scale, QSize area, QPointF point) {
  const QPointF p = ToPixel(scale, area, point);
  return {int(std::floor(p.x())), int(std::floor(p.y()))};
}

LoopBounds DrawBounds(const ScaleSystem& scale) {
  // The right edge is summed in single precision, as the coordinate system holds it.
  const float right = scale.left + scale.width;
  return {RoundIntoInt16Range(scale.left), RoundIntoInt16Range(right)};
}

int16_t ChirpY(int x) {
  const double y = 1000.0 * std::sin((0.001 + 0.000002 * x) * x);
  return RoundToInt16(y).value_or(0);
}

std::vector<QPoint> ChirpPoints(LoopBounds bounds) {
  std::vector<QPoint> points;
  if (bounds.last < bounds.first) return points;
  points.reserve(size_t(bounds.last - bounds.first) + 1);
  // An int counter: a last x of 32767 ends the loop without stepping past the 16-bit range.
  for (int x = bounds.first; x <= bounds.last; ++x) points.emplace_back(x, ChirpY(x));
  return points;
}

namespace {

// The bits of an outcode: the sides of the rectangle that a point lies beyond.
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kAbove = 4;
constexpr int kBelow = 8;

int OutsideOf(QPointF p, const QRectF& rect) {
  int code = 0;
  if (p.x() < rect.left()) code |= kLeft;
  if (p.x() > rect.right()) code |= kRight;
  if (p.y() < rect.top()) code |= kAbove;
  if (p.y() > rect.bottom()) code |= kBelow;
  return code;
}

}  // namespace

bool ClipSegment(QPointF& a, QPointF& b, const QRectF& rect) {
  // Cohen-Sutherland. The cut point is reckoned from the other end, which is the nearer one or
  // already cut, so that a point far outside (a tiny extent) loses no precision at the edge.
  for (int round = 0; round < 8; ++round) {
    const int codeA = OutsideOf(a, rect);
    const int codeB = OutsideOf(b, rect);
    if ((codeA | codeB) == 0) return true;
    if (codeA & codeB) return false;
    const bool moveA = codeA != 0;
    QPointF& out = moveA ? a : b;
    const QPointF from = moveA ? b : a;
    const int code = moveA ? codeA : codeB;
    const double dx = out.x() - from.x();
    const double dy = out.y() - from.y();
    if (code & (kLeft | kRight)) {
      const double edge = (code & kLeft) ? rect.left() : rect.right();
      out = QPointF(edge, from.y() + dy * ((edge - from.x()) / dx));
    } else {
      const double edge = (code & kAbove) ? rect.top() : rect.bottom();
      out = QPointF(from.x() + dx * ((edge - from.y()) / dy), edge);
    }
  }
  return false;
}

namespace {

// Calls `segment` with each segment of the polyline from `from` through the points, in pixels of
// the area, cut to the area and a margin of two pixels around it: cutting there keeps the slope
// of lines that leave it, and keeps far-off points (a tiny extent) out of the rasteriser's
// integer range.
template <typename Segment>
void ForEachSegmentInside(const ScaleSystem& scale, QSize area, QPointF from,
                          const std::vector<QPoint>& points, Segment segment) {
  const QRectF bounds(-2.0, -2.0, area.width() + 4.0, area.height() + 4.0);
  QPointF previous = ToPixel(scale, area, from);
  for (const QPoint& point : points) {
    const QPointF next = ToPixel(scale, area, QPointF(point));
    QPointF a = previous;
    QPointF b = next;
    previous = next;
    if (ClipSegment(a, b, bounds)) segment(a, b);
  }
}

// The polyline on an image of more than one device pixel per logical pixel: the painter works in
// logical pixels, and the line, one of them wide, is smoothed at the device resolution.
void DrawFinePolyline(QImage& image, const ScaleSystem& scale, QPointF from,
                      const std::vector<QPoint>& points, QColor color) {
  const QSizeF logical = QSizeF(image.size()) / image.devicePixelRatio();
  // Runs of joined segments, each stroked as one path: overlapping strokes of the many short
  // segments would pile up their smoothed edges into a thicker line.
  std::vector<QPolygonF> runs;
  ForEachSegmentInside(scale, QSize(qRound(logical.width()), qRound(logical.height())), from,
                       points, [&runs](QPointF a, QPointF b) {
                         if (runs.empty() || runs.back().back() != a) {
                           runs.emplace_back(QPolygonF{a});
                         }
                         runs.back().append(b);
                       });
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(color, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (const QPolygonF& run : runs) painter.drawPolyline(run);
}

}  // namespace

QPointF DrawPolyline(QImage& image, const ScaleSystem& scale, QPointF from,
                     const std::vector<QPoint>& points, QColor color) {
  if (points.empty()) return from;
  if (image.devicePixelRatio() != 1.0) {
    DrawFinePolyline(image, scale, from, points, color);
    return QPointF(points.back());
  }
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(color);
  pen.setWidth(1);
  pen.setCosmetic(true);
  painter.setPen(pen);

  // Hundreds of segments can fall within one pixel column; their union is one vertical span,
  // drawn once when the curve leaves the column.
  struct Span {
    int x = 0, top = 0, bottom = -1;
  } span;
  const auto flush = [&] {
    if (span.bottom >= span.top) {
      painter.drawLine(QPoint(span.x, span.top), QPoint(span.x, span.bottom));
    }
    span.bottom = span.top - 1;
  };

  ForEachSegmentInside(scale, image.size(), from, points, [&](QPointF a, QPointF b) {
    const QPoint start(int(std::floor(a.x())), int(std::floor(a.y())));
    const QPoint end(int(std::floor(b.x())), int(std::floor(b.y())));
    if (start.x() == end.x()) {
      const int top = std::min(start.y(), end.y());
      const int bottom = std::max(start.y(), end.y());
      if (span.bottom >= span.top && span.x == start.x() && top <= span.bottom + 1 &&
          bottom >= span.top - 1) {
        span.top = std::min(span.top, top);
        span.bottom = std::max(span.bottom, bottom);
      } else {
        flush();
        span = {start.x(), top, bottom};
      }
      return;
    }
    flush();
    painter.drawLine(start, end);
  });
  flush();
  return QPointF(points.back());
}

}  // namespace plotframe
