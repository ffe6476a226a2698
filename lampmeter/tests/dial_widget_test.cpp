// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/dial_widget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "lampmeter/meter_engine.h"

namespace lampmeter {
namespace {

TEST(DialWidgetTest, ShowsTheSurfaceInsideATwoPixelFrame) {
  DialSurface surface(QColor(255, 255, 255));
  DialWidget widget(surface);
  widget.resize(161, 103);  // 2415 x 1545 twips
  EXPECT_EQ(widget.contentsRect(), QRect(2, 2, 157, 99));

  surface.DrawLine(kNeedlePivot, NeedleEnd(150));
  const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.copy(2, 2, 157, 99), surface.Image());
}

// A window destroys its members (the surface) before its child widgets (the dial).
TEST(DialWidgetTest, SurfaceMayGoFirst) {
  auto surface = std::make_unique<DialSurface>();
  auto widget = std::make_unique<DialWidget>(*surface);
  surface.reset();
  widget.reset();
}

TEST(DialWidgetTest, WidgetMayGoFirst) {
  DialSurface surface;
  auto widget = std::make_unique<DialWidget>(surface);
  widget.reset();
  surface.DrawLine(kNeedlePivot, kRestNeedleEnd);
  surface.Clear();
  EXPECT_EQ(surface.Image(), surface.BareImage());
}

}  // namespace
}  // namespace lampmeter
