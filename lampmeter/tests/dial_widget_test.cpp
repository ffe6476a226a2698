// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/dial_widget.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QPalette>
#include <QTest>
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

// A dial at (37, 21) in a shown window of its own; its drawing area starts at (39, 23).
class DialInAWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    window.resize(240, 180);
    dial = new DialWidget(surface, &window);
    dial->setGeometry(37, 21, 161, 103);
  }
  void Show() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void Tick(double level) {
    DialSurface::Batch tick(surface);
    surface.Clear();
    surface.DrawLine(kNeedlePivot, NeedleEnd(level));
  }
  // What the window's backing store holds, and the screen shows, in RGB32.
  QImage Shown() {
    QPaintDevice* store = window.backingStore()->paintDevice();
    if (store->devType() != QInternal::Image) return {};
    return static_cast<QImage*>(store)->convertToFormat(QImage::Format_RGB32);
  }

  static constexpr double kLevels[] = {0.0, 200.0, 200.0, 37.5, 255.0, 128.0, 0.0};
  DialSurface surface{QColor(255, 255, 255)};
  QWidget window;
  DialWidget* dial = nullptr;
};

// After every tick the window's pixels over the drawing area are the surface's, wherever the dial
// sits in its window, when the needle stays where it was too, and at the screen's density (the
// test runs again at twice the density).
TEST_F(DialInAWindowTest, TheScreenShowsEveryTicksNeedle) {
  Show();
  const double ratio = window.devicePixelRatioF();
  for (const double level : kLevels) {
    Tick(level);
    ASSERT_EQ(surface.PixelRatio(), ratio);
    const QImage& image = surface.Image();
    const QImage shown = Shown().copy(QRect(QPoint(39, 23) * ratio, image.size()));
    ASSERT_EQ(shown.size(), image.size());
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        ASSERT_EQ(shown.pixel(x, y), image.pixel(x, y))
            << "level " << level << ": pixel " << x << "," << y << " at ratio " << ratio;
      }
    }
  }
}

// A widget the window shows over part of the dial stays over the needle.
TEST_F(DialInAWindowTest, AWidgetOverTheDialStaysOnTop) {
  auto* cover = new QWidget(&window);
  cover->setAutoFillBackground(true);
  QPalette red;
  red.setColor(QPalette::Window, Qt::red);
  cover->setPalette(red);
  cover->setGeometry(90, 60, 60, 80);  // over the lower half of most needles
  Show();
  for (const double level : kLevels) {
    Tick(level);
    const QImage shown = Shown();
    ASSERT_FALSE(shown.isNull());
    for (int y = 60; y < 140; ++y) {
      for (int x = 90; x < 150; ++x) {
        ASSERT_EQ(shown.pixelColor(x, y), QColor(Qt::red))
            << "level " << level << ": pixel " << x << "," << y;
      }
    }
  }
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
