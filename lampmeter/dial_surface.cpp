// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/dial_surface.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "lampmeter/dial_picture.h"

namespace lampmeter {

// Keeps a bare dial picture and a working image of the same size, so that a clear copies back just
// the rectangle the lines touched. Lines come in dial units and are kept in logical pixels, ready
// to be drawn again when the pixel ratio changes. Drawing, clearing and a change of ratio report
// through Changed, which calls the callback at once or gathers the area until the outermost Batch
// ends.
QPointF DialToPixel(QPointF units) {
  return {units.x() * kTwipsPerUnitX / kTwipsPerPixel, units.y() * kTwipsPerUnitY / kTwipsPerPixel};
}

DialSurface::DialSurface(QColor background, int widthPx, int heightPx, double pixelRatio)
    : background_(background), width_(widthPx), height_(heightPx), pixelRatio_(pixelRatio) {
  Render();
}

void DialSurface::Render() {
  // The painter must let go of image_ before a new image replaces it.
  if (painter_.isActive()) painter_.end();
  const QSize device(static_cast<int>(std::lround(width_ * pixelRatio_)),
                     static_cast<int>(std::lround(height_ * pixelRatio_)));
  bare_ = QImage(device, QImage::Format_RGB32);
  bare_.setDevicePixelRatio(pixelRatio_);
  bare_.fill(background_);
  {
    QPainter painter(&bare_);
    painter.drawImage(0, 0, DialPicture(pixelRatio_));
  }
  image_ = bare_.copy();
  dirty_ = QRect();
  // Tells an open batch that equal lines no longer mean equal pixels.
  rendered_ = true;
}

void DialSurface::SetPixelRatio(double pixelRatio) {
  if (pixelRatio == pixelRatio_ || pixelRatio <= 0) return;
  const Batch once(*this);
  pixelRatio_ = pixelRatio;
  Render();
  // Paint, not DrawLine, which would append to lines_ during this loop.
  for (const Line& line : lines_) Paint(line);
  Changed(image_.rect());
}

QPainter& DialSurface::Painter() {
  if (painter_.isActive() && !image_.isDetached()) painter_.end();
  if (!painter_.isActive()) {
    image_.bits();  // a copy someone kept keeps its pixels: the image gets its own buffer
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, pixelRatio_ != 1.0);
    // A new painter has the default pen, so forgetting the colour makes Paint set it again.
    penColour_ = QColor();
  }
  return painter_;
}

void DialSurface::Clear() {
  lines_.clear();
  const QRect dirty = dirty_ & image_.rect();
  dirty_ = QRect();
  if (!dirty.isEmpty()) {
    // Only the rows and columns the lines touched differ from the picture.
    if (painter_.isActive() && !image_.isDetached()) painter_.end();
    // RGB32 takes four bytes a pixel: a box 10 wide copies 40 a row.
    const int bytes = dirty.width() * 4;
    for (int y = dirty.top(); y <= dirty.bottom(); ++y) {
      std::memcpy(image_.scanLine(y) + dirty.left() * 4, bare_.constScanLine(y) + dirty.left() * 4,
                  static_cast<size_t>(bytes));
    }
  }
  Changed(dirty);
}

void DialSurface::DrawLine(QPointF from, QPointF to, QColor colour) {
  const Line line{QLineF(DialToPixel(from), DialToPixel(to)), colour};
  lines_.push_back(line);
  Paint(line);
}

void DialSurface::Paint(const Line& line) {
  QPainter& painter = Painter();
  if (line.colour != penColour_) {
    painter.setPen(QPen(line.colour, 1, Qt::SolidLine, Qt::FlatCap));
    penColour_ = line.colour;
  }
  painter.drawLine(line.pixels);
  // The line's box in device pixels, widened by the pen and the antialiased edge.
  const QRectF logical = QRectF(line.pixels.p1(), line.pixels.p2()).normalized();
  const QRectF device(logical.topLeft() * pixelRatio_, logical.bottomRight() * pixelRatio_);
  // In device pixels: 2 at ratio 1, 3 at 1.5.
  const int margin = static_cast<int>(std::ceil(pixelRatio_)) + 1;
  const QRect touched =
      device.toAlignedRect().adjusted(-margin, -margin, margin, margin) & image_.rect();
  dirty_ |= touched;
  Changed(touched);
}

DialSurface::Batch::Batch(DialSurface& surface) : surface_(surface) {
  // A nested batch keeps the outermost one's snapshot.
  if (surface_.batches_++ > 0) return;
  surface_.linesBefore_ = surface_.lines_;
  surface_.rendered_ = false;
}

DialSurface::Batch::~Batch() {
  if (--surface_.batches_ > 0) return;
  // Emptied even when nothing is told, so the next batch does not inherit this area.
  const QRect untold = std::exchange(surface_.untold_, QRect());
  // The same lines on the same picture: every pixel is what it was.
  if (!surface_.rendered_ && surface_.lines_ == surface_.linesBefore_) return;
  surface_.Changed(untold);
}

void DialSurface::Changed(QRect devicePixels) {
  if (batches_ > 0) {
    untold_ |= devicePixels;
    return;
  }
  if (!onChanged_ || devicePixels.isEmpty()) return;
  // Back to logical pixels, rounded outwards.
  const QRectF logical(QPointF(devicePixels.topLeft()) / pixelRatio_,
                       QPointF(devicePixels.bottomRight() + QPoint(1, 1)) / pixelRatio_);
  // Device columns 3 to 7 at ratio 1.5 span 2 to 5.33, which becomes logical columns 2 to 5.
  onChanged_(logical.toAlignedRect());
}

}  // namespace lampmeter
