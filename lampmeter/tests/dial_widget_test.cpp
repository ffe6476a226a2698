// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/dial_widget.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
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

// A dial at (37, 21) in a shown window of its own; its drawing area starts at (39, 23). The same
// tests run offscreen and on an X server, at twice the density, and with a native window for
// every widget (tests/CMakeLists.txt).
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
  // One playback tick, then the event loop's turn in which the window repaints what it asked for.
  void Tick(double level) {
    {
      DialSurface::Batch tick(surface);
      surface.Clear();
      surface.DrawLine(kNeedlePivot, NeedleEnd(level));
    }
    QCoreApplication::processEvents();
  }
  // What the screen shows of the window, in device pixels: offscreen the window's backing store
  // (the platform's own grab of it misses all but a quarter at twice the density), under X the
  // window's pixels on the server, those of the dial's own native window included.
  QImage Shown() {
    if (QGuiApplication::platformName() == u"offscreen") {
      QPaintDevice* store = window.backingStore()->paintDevice();
      if (store->devType() != QInternal::Image) return {};
      return static_cast<QImage*>(store)->convertToFormat(QImage::Format_RGB32);
    }
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  static constexpr double kLevels[] = {0.0, 200.0, 200.0, 37.5, 255.0, 128.0, 0.0};
  DialSurface surface{QColor(255, 255, 255)};
  QWidget window;
  DialWidget* dial = nullptr;
};

// After every tick the window's pixels over the drawing area are the surface's, wherever the dial
// sits in its window, when the needle stays where it was too, and at the screen's density.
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

// Whether the screen shows the surface over the whole drawing area.
bool ShowsTheSurface(const QImage& shown, const DialSurface& surface) {
  const QImage& image = surface.Image();
  const QRect area(QPoint(39, 23) * image.devicePixelRatio(), image.size());
  return shown.copy(area) == image.convertToFormat(QImage::Format_RGB32);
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
  const double ratio = window.devicePixelRatioF();
  const QRect covered(QPoint(90, 60) * ratio, QSize(60, 80) * ratio);
  for (const double level : kLevels) {
    Tick(level);
    const QImage shown = Shown();
    ASSERT_FALSE(shown.isNull());
    for (int y = covered.top(); y <= covered.bottom(); ++y) {
      for (int x = covered.left(); x <= covered.right(); ++x) {
        ASSERT_EQ(shown.pixelColor(x, y), QColor(Qt::red))
            << "level " << level << ": pixel " << x << "," << y << " at ratio " << ratio;
      }
    }
  }
}

// Ticks while another window lies over the dial, then that window goes: what it uncovers is the
// last tick's needle alone, no piece of the needles drawn while it was there.
TEST_F(DialInAWindowTest, AWindowThatUncoversTheDialLeavesOnlyTheLastNeedle) {
  Show();
  QWidget cover(nullptr, Qt::ToolTip);  // placed where asked, above the window
  cover.setAutoFillBackground(true);
  cover.setGeometry(QRect(dial->mapToGlobal(QPoint()), dial->size()));
  cover.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
  for (const double level : kLevels) Tick(level);
  Tick(90.0);
  cover.hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsTheSurface(Shown(), surface); }, 5000));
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
