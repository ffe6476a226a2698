#include "lampmeter/dial_surface.h"

#include <gtest/gtest.h>

#include <QLineF>
#include <cmath>
#include <set>
#include <vector>

#include "common/testing/row_name.h"
#include "lampmeter/dial_picture.h"
#include "lampmeter/meter_engine.h"

namespace lampmeter {
namespace {

bool IsNeedle(const QImage& image, int x, int y) {
  return image.pixelColor(x, y) == kNeedleColour;
}

std::vector<QPoint> NeedlePixels(const QImage& image) {
  std::vector<QPoint> out;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (IsNeedle(image, x, y)) out.emplace_back(x, y);
    }
  }
  return out;
}

// Distance from p to the segment a-b.
double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double t = std::clamp(QPointF::dotProduct(p - a, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
  const QPointF q = a + t * d;
  return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// --- the picture ---

TEST(DialPictureTest, IsA160By100SixteenColourMeterFace) {
  const QImage picture = DialPicture();
  EXPECT_EQ(picture.size(), QSize(160, 100));
  EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
  EXPECT_LE(picture.colorCount(), 16);

  EXPECT_EQ(picture.pixelColor(2, 2), QColor(198, 198, 198));
  EXPECT_EQ(picture.pixelColor(150, 80), QColor(198, 198, 198));
  for (int y = 88; y <= 99; ++y) {
    for (int x = 24; x <= 134; ++x) {
      ASSERT_EQ(picture.pixelColor(x, y), QColor(198, 222, 198)) << x << "," << y;
    }
  }
  EXPECT_EQ(picture.pixelColor(23, 95), QColor(198, 198, 198));
  EXPECT_EQ(picture.pixelColor(135, 95), QColor(198, 198, 198));
}

// The arc passes near its three named points: a dark pixel within a pixel of each.
TEST(DialPictureTest, ArcRunsThroughItsEndsAndItsTop) {
  const QImage picture = DialPicture();
  for (const QPoint at : {QPoint(5, 43), QPoint(80, 26), QPoint(156, 43), QPoint(50, 29)}) {
    bool dark = false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const QColor c = picture.pixelColor(at.x() + dx, at.y() + dy);
        dark = dark || (c.red() < 120 && c.green() < 120);
      }
    }
    EXPECT_TRUE(dark) << at.x() << "," << at.y();
  }
}

TEST(DialPictureTest, CarriesNoPixelOfTheNeedleColour) {
  EXPECT_TRUE(NeedlePixels(DialPicture().convertToFormat(QImage::Format_RGB32)).empty());
}

// --- the surface ---

TEST(DialSurfaceTest, CoordinateSystemSpansTheDrawingArea) {
  EXPECT_EQ(DialToPixel({0, 0}), QPointF(0, 0));
  EXPECT_NEAR(DialToPixel({200, 0}).x(), 157.0, 1e-9);
  EXPECT_NEAR(DialToPixel({0, 1485 / 9.851007}).y(), 99.0, 1e-9);
}

TEST(DialSurfaceTest, ShowsThePictureTopLeftOverTheWindowColour) {
  const DialSurface surface(QColor(250, 240, 230));
  const QImage& image = surface.Image();
  EXPECT_EQ(image.size(), QSize(157, 99));
  const QImage picture = DialPicture();
  for (int y = 0; y < 99; ++y) {
    for (int x = 0; x < 157; ++x) ASSERT_EQ(image.pixel(x, y), picture.pixel(x, y));
  }
  const DialSurface larger(QColor(250, 240, 230), 170, 110);
  EXPECT_EQ(larger.Image().pixelColor(165, 105), QColor(250, 240, 230));
  EXPECT_EQ(larger.Image().pixelColor(2, 2), QColor(198, 198, 198));
}

TEST(DialSurfaceTest, ClearRestoresTheBarePicture) {
  DialSurface surface;
  int changes = 0;
  surface.SetOnChanged([&] { ++changes; });
  surface.DrawLine(kNeedlePivot, NeedleEnd(120));
  ASSERT_NE(surface.Image(), surface.BareImage());
  surface.Clear();
  EXPECT_EQ(surface.Image(), surface.BareImage());
  EXPECT_EQ(changes, 2);
}

// The needle by its pixels: every dark-green pixel lies on the line from the pivot to the end
// point of the level, and the line is unbroken from the bottom of the area up to that end.
class NeedlePixelsTest : public ::testing::TestWithParam<double> {};

TEST_P(NeedlePixelsTest, DarkGreenPixelsLieOnTheExpectedLine) {
  DialSurface surface;
  surface.DrawLine(kNeedlePivot, NeedleEnd(GetParam()));
  const QImage& image = surface.Image();

  const QPointF a = DialToPixel(kNeedlePivot);
  const QPointF b = DialToPixel(NeedleEnd(GetParam()));
  const auto pixels = NeedlePixels(image);
  ASSERT_FALSE(pixels.empty());
  std::set<int> rows;
  for (const QPoint p : pixels) {
    EXPECT_LE(DistanceToSegment(QPointF(p) + QPointF(0.5, 0.5), a, b), 1.0)
        << "pixel " << p.x() << "," << p.y();
    rows.insert(p.y());
  }

  // Rows the line crosses inside the area: from the end (or the right edge) to the bottom row.
  const double rightEdgeY = a.y() + (b.y() - a.y()) * (image.width() - a.x()) / (b.x() - a.x());
  const double topY = b.x() < image.width() ? b.y() : rightEdgeY;
  for (int y = static_cast<int>(std::ceil(topY)) + 1; y < image.height(); ++y) {
    EXPECT_TRUE(rows.count(y)) << "no needle pixel in row " << y;
  }
  // Nothing but the needle changed.
  int changed = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != surface.BareImage().pixel(x, y)) ++changed;
    }
  }
  EXPECT_EQ(changed, static_cast<int>(pixels.size()));
}

INSTANTIATE_TEST_SUITE_P(Levels, NeedlePixelsTest,
                         ::testing::Values(0.0, 56.0, 100.0, 168.0, 255.0), [](const auto& info) {
                           return "Level" + std::to_string(static_cast<int>(info.param));
                         });

TEST(NeedlePixelsTest, RestNeedleEndsAtItsOwnPoint) {
  DialSurface surface;
  surface.DrawLine(kNeedlePivot, kRestNeedleEnd);
  const auto pixels = NeedlePixels(surface.Image());
  ASSERT_FALSE(pixels.empty());
  const auto top = std::min_element(pixels.begin(), pixels.end(),
                                    [](QPoint l, QPoint r) { return l.y() < r.y(); });
  const QPointF end = DialToPixel(kRestNeedleEnd);  // about (7.85, 32.8)
  EXPECT_NEAR(top->x() + 0.5, end.x(), 1.0);
  EXPECT_NEAR(top->y() + 0.5, end.y(), 1.0);
}

}  // namespace
}  // namespace lampmeter
