// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers and state of the window ScaleDemo: four boxes that set the coordinate system of the
// surface SC0, and the chirp drawn in it on request.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRegion>
#include <QString>
#include <array>
#include <functional>

#include "platform/desktop.h"
#include "plotframe/scale_plot.h"

namespace plotframe {

class ScaleDemoLogic {
 public:
  // The indices of the boxes Text1(0) to Text1(3) by what they set.
  static constexpr int kWidthBox = 0;
  static constexpr int kHeightBox = 1;
  static constexpr int kLeftBox = 2;
  static constexpr int kTopBox = 3;

  explicit ScaleDemoLogic(platform::Desktop& desktop);

  // The start-up steps: the four boxes get their first texts, then the picture is read from the
  // program's folder. A missing or unreadable picture is reported once; the surface stays plain.
  void Load();

  // The program writes a box: no change when it already holds the text, else the box shows it
  // and its change runs before this returns.
  void SetText(int index, const QString& text);
  // The user changed a box (the widget already shows the text); its change runs.
  void TextEdited(int index, const QString& text);

  // Clears the surface's lines and draws the chirp from the origin in the coordinate system.
  void Draw();
  void EndProgram();

  // The screen's device pixels per logical pixel, which the drawing is kept at; a change clears it.
  void SetDevicePixelRatio(qreal ratio);

  // The window system exposed this part of the surface: what was drawn there is gone.
  void ForgetDrawing(const QRegion& region);

  const QString& Text(int index) const { return texts_.at(index); }
  const ScaleSystem& Scale() const { return scale_; }
  const QImage& Picture() const { return picture_; }
  // The lines drawn since the last clearing, on a transparent image of the surface's size at the
  // device pixel ratio in force.
  const QImage& Drawing() const { return drawing_; }
  QPointF Position() const { return position_; }

  // The view shows a text the program wrote into a box.
  std::function<void(int index, const QString& text)> onTextShown;
  // The view repaints this part of the surface.
  std::function<void(const QRegion& region)> onSurfaceChanged;

 private:
  // Takes the number of box `index` into the coordinate system, where it is a usable value.
  void ApplyBox(int index);
  void Repaint(const QRegion& region);

  platform::Desktop& desktop_;
  std::array<QString, 4> texts_;
  ScaleSystem scale_;
  QImage picture_;
  QImage drawing_;
  QPointF position_;
};

}  // namespace plotframe
