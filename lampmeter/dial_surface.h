// SPDX-License-Identifier: GPL-3.0-or-later
// The dial surface VU: a persistent image over the dial picture with the meter's own coordinate
// system, drawn by the engine and shown by DialWidget.
#pragma once

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <functional>
#include <vector>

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
  // background: the area outside the dial picture (the system window colour). The size is in
  // logical pixels; pixelRatio device pixels make one of them (1 on a plain screen).
  explicit DialSurface(QColor background = Qt::white, int widthPx = kDialAreaWidthPx,
                       int heightPx = kDialAreaHeightPx, double pixelRatio = 1.0);
  DialSurface(const DialSurface&) = delete;
  DialSurface& operator=(const DialSurface&) = delete;

  // Back to the bare dial picture.
  void Clear();
  // A solid line one logical pixel wide between two points in dial units; not antialiased at a
  // pixel ratio of 1, so that every pixel is either the line's or the picture's.
  void DrawLine(QPointF from, QPointF to, QColor colour = kNeedleColour);

  // Renders the picture anew at another pixel ratio (the window moved to another screen) and
  // draws again what was drawn on it since the last clear.
  void SetPixelRatio(double pixelRatio);
  double PixelRatio() const { return pixelRatio_; }
  // The colour of the area around the dial picture.
  QColor Background() const { return background_; }

  // What the drawing area shows now, at the surface's pixel ratio (its devicePixelRatio).
  const QImage& Image() const { return image_; }
  const QImage& BareImage() const { return bare_; }
  // Called after every change of the image with the logical rectangle of the area that changed
  // (the widget repaints that part).
  void SetOnChanged(std::function<void(QRect)> onChanged) { onChanged_ = std::move(onChanged); }

  // While one lives, the changes are told once, together, when it goes: a clear and the next
  // line make one repaint request instead of two, and none when they drew again what was there
  // (the needle stayed where it was).
  class Batch {
   public:
    explicit Batch(DialSurface& surface);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    DialSurface& surface_;
  };

 private:
  struct Line {
    QLineF pixels;
    QColor colour;
    bool operator==(const Line&) const = default;
  };
  void Render();
  void Paint(const Line& line);
  // A painter that stays open on the image from tick to tick; it is begun again whenever someone
  // kept a copy of the image, so that the copy never changes under its holder.
  QPainter& Painter();
  void Changed(QRect devicePixels);

  QColor background_;
  int width_;
  int height_;
  double pixelRatio_;
  QImage bare_;
  QImage image_;
  QPainter painter_;
  // The device pixels where the image differs from the bare picture, and the lines drawn there.
  QRect dirty_;
  std::vector<Line> lines_;
  std::function<void(QRect)> onChanged_;
  int batches_ = 0;
  QRect untold_;  // device pixels changed inside a batch
  // What the image showed when the outermost batch began, and whether the picture itself was
  // rendered again since.
  std::vector<Line> linesBefore_;
  bool rendered_ = false;
  // The pen's colour on the open painter; a needle of the same colour keeps the pen.
  QColor penColour_;
};

}  // namespace lampmeter
