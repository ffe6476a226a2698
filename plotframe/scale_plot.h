// SPDX-License-Identifier: GPL-3.0-or-later
// The mathematics of the scaled drawing surface: its user coordinate system, the chirp curve and
// the polyline drawn from it onto a picture.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <cstdint>
#include <vector>

namespace plotframe {

// The drawing area of SC0 in pixels.
inline constexpr QSize kSurfacePixels{251, 201};

// The surface's coordinate system: the x value at the left edge, the y value at the top edge and
// the extents; a negative extent turns its axis. Extents are never 0.
struct ScaleSystem {
  float left = 0.0f;
  float top = 0.0f;
  float width = 1.0f;
  float height = 1.0f;
};

// Where the point (x, y) falls in an area of the given pixel size, counted from its top-left
// corner; the pixel that holds it is the one whose top-left corner is the floor of both.
QPointF ToPixel(const ScaleSystem& scale, QSize area, QPointF point);
QPoint PixelOf(const ScaleSystem& scale, QSize area, QPointF point);

// The range of x of the draw loop: the left edge and the right edge rounded once, a half to the
// even neighbour, and held within the 16-bit range. Empty when last < first.
struct LoopBounds {
  int first = 0;
  int last = -1;
};
LoopBounds DrawBounds(const ScaleSystem& scale);

// y = 1000 sin((0.001 + 0.000002 x) x), rounded a half to the even neighbour.
int16_t ChirpY(int x);

// The points (x, ChirpY(x)) for x from first to last.
std::vector<QPoint> ChirpPoints(LoopBounds bounds);

// Cuts the segment a-b to the rectangle; false when nothing of it lies inside.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& rect);

// Draws a polyline one logical pixel wide from `from` through the points onto the image, in the
// coordinate system mapped onto the whole image, cut at its edges. At a device pixel ratio of 1
// each point lights the pixel that holds it; at a higher ratio the line is drawn smooth at the
// image's full resolution. Returns the last point drawn to, or `from` when there are no points.
QPointF DrawPolyline(QImage& image, const ScaleSystem& scale, QPointF from,
                     const std::vector<QPoint>& points, QColor color);

}  // namespace plotframe
