#include "lampmeter/dial_surface.h"

#include <QPainter>
#include <cstring>

#include "lampmeter/dial_picture.h"

namespace lampmeter {

QPointF DialToPixel(QPointF units) {
  return {units.x() * kTwipsPerUnitX / kTwipsPerPixel, units.y() * kTwipsPerUnitY / kTwipsPerPixel};
}

DialSurface::DialSurface(QColor background, int widthPx, int heightPx)
    : bare_(widthPx, heightPx, QImage::Format_RGB32) {
  bare_.fill(background);
  QPainter painter(&bare_);
  painter.drawImage(0, 0, DialPicture());
  painter.end();
  image_ = bare_.copy();
}

void DialSurface::Clear() {
  // Copied into the image's own buffer: a tick then costs no allocation.
  std::memcpy(image_.bits(), bare_.constBits(), static_cast<size_t>(bare_.sizeInBytes()));
  Changed();
}

void DialSurface::DrawLine(QPointF from, QPointF to, QColor colour) {
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(colour, 1, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QLineF(DialToPixel(from), DialToPixel(to)));
  painter.end();
  Changed();
}

void DialSurface::Changed() {
  if (onChanged_) onChanged_();
}

}  // namespace lampmeter
