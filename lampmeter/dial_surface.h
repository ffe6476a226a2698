// The dial surface VU: a persistent image over the dial picture with the meter's own coordinate
// system, drawn by the engine and shown by DialWidget.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <functional>

namespace lampmeter {

inline constexpr double kTwipsPerPixel = 15.0;
inline constexpr double kTwipsPerUnitX = 11.775;
inline constexpr double kTwipsPerUnitY = 9.851007;
// The sunken border around the drawing area, a side.
inline constexpr int kDialBorderPx = 2;
// The control is 2415 x 1545 twips; inside its border 2355 x 1485 twips.
inline constexpr int kDialAreaWidthPx = 157;
inline constexpr int kDialAreaHeightPx = 99;
inline const QColor kNeedleColour{0, 128, 0};

// Units of the dial's coordinate system (origin top-left of the drawing area, x right, y down)
// to pixels of the drawing area.
QPointF DialToPixel(QPointF units);

class DialSurface {
 public:
  // background: the area outside the dial picture (the system window colour).
  explicit DialSurface(QColor background = Qt::white, int widthPx = kDialAreaWidthPx,
                       int heightPx = kDialAreaHeightPx);

  // Back to the bare dial picture.
  void Clear();
  // A solid line one pixel wide, not antialiased, between two points in dial units.
  void DrawLine(QPointF from, QPointF to, QColor colour = kNeedleColour);

  // What the drawing area shows now.
  const QImage& Image() const { return image_; }
  const QImage& BareImage() const { return bare_; }
  // Called after every change of the image (the widget repaints).
  void SetOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

 private:
  void Changed();
  QImage bare_;
  QImage image_;
  std::function<void()> onChanged_;
};

}  // namespace lampmeter
