// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/dial_surface.h"

#include <gtest/gtest.h>

#include <QLineF>
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "common/testing/row_name.h"
#include "lampmeter/dial_picture.h"
#include "lampmeter/meter_engine.h"

namespace lampmeter {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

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

// The scale arc: the circle through about (5, 43), (80, 26) and (156, 43).
constexpr double kArcCentreX = 80.5;
constexpr double kArcCentreY = 202.0;
constexpr double kArcRadius = 176.0;
// Where the arc is probed: its left end, between the -20 and -10 ticks, beside its top and in the
// red zone before its right end, each clear of a tick (a tick's foot touches the arc).
constexpr std::array<double, 4> kArcProbeX{5, 34, 85, 153};

// Whether the arc's ink shows in the image's column at logical x, within a logical pixel of where
// the arc crosses it: a neutral grey darker than the face. The red zone beside the arc and its
// reddish antialiased edge are not ink, and a probe outside the image fails.
testing::AssertionResult ArcInkAt(const QImage& image, double x) {
  const double ratio = image.devicePixelRatio();
  const double y = kArcCentreY - std::sqrt(kArcRadius * kArcRadius - std::pow(x - kArcCentreX, 2));
  const int column = static_cast<int>(std::floor(x * ratio));
  const int top = static_cast<int>(std::floor((y - 1) * ratio));
  const int bottom = static_cast<int>(std::ceil((y + 1) * ratio));
  for (int row = top; row <= bottom; ++row) {
    if (!image.valid(column, row)) {
      return testing::AssertionFailure() << "pixel " << column << "," << row << " is outside the "
                                         << image.width() << "x" << image.height() << " image";
    }
    const QColor c = image.pixelColor(column, row);
    const int spread =
        std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
    if (spread <= 8 && c.red() <= 99) return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "no ink in column " << column << ", rows " << top << " to "
                                     << bottom << " (the arc at " << x << "," << y << ")";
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

TEST(DialPictureTest, ArcRunsFromEndToEndOverTheTop) {
  const QImage picture = DialPicture();
  for (const double x : kArcProbeX) EXPECT_TRUE(ArcInkAt(picture, x));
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
  surface.SetOnChanged([&](QRect) { ++changes; });
  surface.DrawLine(kNeedlePivot, NeedleEnd(120));
  ASSERT_NE(surface.Image(), surface.BareImage());
  surface.Clear();
  EXPECT_EQ(surface.Image(), surface.BareImage());
  EXPECT_EQ(changes, 2);
}

// The needle by its pixels: every dark-green pixel lies on the line from the pivot to the end
// point of the level, and the line is unbroken from the bottom of the area up to that end.
struct NeedleRow {
  const char* name;
  double level;
};

class NeedlePixelsTest : public ::testing::TestWithParam<NeedleRow> {};

TEST_P(NeedlePixelsTest, DarkGreenPixelsLieOnTheExpectedLine) {
  DialSurface surface;
  surface.DrawLine(kNeedlePivot, NeedleEnd(GetParam().level));
  const QImage& image = surface.Image();

  const QPointF a = DialToPixel(kNeedlePivot);
  const QPointF b = DialToPixel(NeedleEnd(GetParam().level));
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
                         ::testing::Values(NeedleRow{"Level0", 0}, NeedleRow{"Level56", 56},
                                           NeedleRow{"Level100", 100}, NeedleRow{"Level168", 168},
                                           NeedleRow{"Level255", 255}),
                         testing_support::RowName());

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

// --- clearing only what the lines touched ---

// A tick clears just the part the last needle covered; after any run of needles and clears the
// image must be the bare picture again, at every pixel ratio.
TEST(DialSurfaceTest, EveryClearAfterAnyNeedlesGivesTheBarePictureBack) {
  for (const double ratio : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(ratio);
    DialSurface surface(Qt::white, kDialAreaWidthPx, kDialAreaHeightPx, ratio);
    const QImage bare = surface.BareImage().copy();
    for (int tick = 0; tick < 60; ++tick) {
      // Far ends one after the other, and once three lines between two clears.
      surface.DrawLine(kNeedlePivot, NeedleEnd((tick * 97) % 256));
      if (tick % 7 == 3) {
        surface.DrawLine({0, 0}, {200, 150});
        surface.DrawLine(kNeedlePivot, kRestNeedleEnd);
      }
      surface.Clear();
      ASSERT_EQ(surface.Image(), bare) << "tick " << tick;
    }
  }
}

// The surface keeps a painter open on its image; a copy someone kept must not change with it.
TEST(DialSurfaceTest, AKeptCopyOfTheImageNeverChanges) {
  DialSurface surface;
  surface.DrawLine(kNeedlePivot, NeedleEnd(30));
  const QImage kept = surface.Image();
  const QImage pixels = kept.copy();
  surface.Clear();
  surface.DrawLine(kNeedlePivot, NeedleEnd(200));
  EXPECT_EQ(kept, pixels);
  EXPECT_NE(surface.Image(), pixels);
}

// The area reported after each change covers every pixel that changed, in logical pixels.
TEST(DialSurfaceTest, ReportsTheAreaThatChanged) {
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    DialSurface surface(Qt::white, kDialAreaWidthPx, kDialAreaHeightPx, ratio);
    QRect reported;
    surface.SetOnChanged([&](QRect changed) { reported |= changed; });
    for (const double level : {0.0, 255.0, 120.0}) {
      const QImage before = surface.Image().copy();
      reported = QRect();
      surface.Clear();
      surface.DrawLine(kNeedlePivot, NeedleEnd(level));
      const QImage& after = surface.Image();
      for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
          if (after.pixel(x, y) == before.pixel(x, y)) continue;
          ASSERT_TRUE(
              reported.contains(QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio))))
              << "level " << level << ": pixel " << x << "," << y;
        }
      }
    }
  }
}

// A tick's clear and line make one repaint request covering both needles.
TEST(DialSurfaceTest, ABatchTellsItsChangesOnceTogether) {
  DialSurface surface;
  std::vector<QRect> told;
  surface.SetOnChanged([&](QRect changed) { told.push_back(changed); });
  surface.DrawLine(kNeedlePivot, NeedleEnd(0));
  const QRect first = told.at(0);
  told.clear();
  {
    DialSurface::Batch batch(surface);
    surface.Clear();
    surface.DrawLine(kNeedlePivot, NeedleEnd(255));
    EXPECT_TRUE(told.empty());
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].contains(first));
  EXPECT_GE(told[0].right(), 156);  // the new needle runs off the right edge
}

// A tick whose needle stays where it was changes no pixel and asks for no repaint; the next one
// that moves it does.
TEST(DialSurfaceTest, ABatchThatDrawsTheSameNeedleAgainTellsNothing) {
  DialSurface surface;
  int told = 0;
  surface.SetOnChanged([&](QRect) { ++told; });
  const auto tick = [&](double level) {
    DialSurface::Batch batch(surface);
    surface.Clear();
    surface.DrawLine(kNeedlePivot, NeedleEnd(level));
  };
  tick(120);
  ASSERT_EQ(told, 1);
  const QImage before = surface.Image().copy();
  tick(120);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(surface.Image(), before);
  tick(121);
  EXPECT_EQ(told, 2);
  surface.SetPixelRatio(2.0);
  EXPECT_EQ(told, 3);
}

// --- a denser screen ---

TEST(DialSurfaceTest, AtTwiceTheDensityHasTwiceThePixelsAndTheSameFace) {
  DialSurface surface(QColor(250, 240, 230), kDialAreaWidthPx, kDialAreaHeightPx, 2.0);
  const QImage& image = surface.Image();
  EXPECT_EQ(image.size(), QSize(314, 198));
  EXPECT_EQ(image.devicePixelRatio(), 2.0);
  EXPECT_EQ(image.pixelColor(4, 4), QColor(198, 198, 198));
  for (const QPoint at : {QPoint(48, 176), QPoint(268, 198 - 1)}) {
    EXPECT_EQ(image.pixelColor(at), QColor(198, 222, 198)) << at.x() << "," << at.y();
  }
  // The arc, at twice its coordinates.
  for (const double x : kArcProbeX) EXPECT_TRUE(ArcInkAt(image, x));
}

// At 2x the needle is one logical pixel wide and unbroken: every row it crosses holds about two
// device pixels of it, with no gap.
TEST(DialSurfaceTest, AtTwiceTheDensityTheNeedleIsOneLogicalPixelWideAndUnbroken) {
  DialSurface surface(Qt::white, kDialAreaWidthPx, kDialAreaHeightPx, 2.0);
  surface.DrawLine(kNeedlePivot, NeedleEnd(100));  // nearly upright: rows measure its width
  const QImage& image = surface.Image();
  const int top = static_cast<int>(std::ceil(DialToPixel(NeedleEnd(100)).y() * 2)) + 2;
  for (int y = top; y < image.height(); ++y) {
    double coverage = 0;  // how much of a pixel the needle covers, summed over the row
    for (int x = 0; x < image.width(); ++x) {
      const QColor shown = image.pixelColor(x, y);
      const QColor bare = surface.BareImage().pixelColor(x, y);
      if (shown == bare) continue;
      // The needle's share of the pixel, on the channel where the needle differs most from it.
      double share = 0;
      int widest = 0;
      for (const auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
        const int span = std::abs((kNeedleColour.*channel)() - (bare.*channel)());
        if (span <= widest) continue;
        widest = span;
        share = std::abs((shown.*channel)() - (bare.*channel)()) / static_cast<double>(span);
      }
      coverage += std::clamp(share, 0.0, 1.0);
    }
    ASSERT_NEAR(coverage, 2.0, 0.6) << "row " << y;
  }
}

TEST(DialSurfaceTest, ANewPixelRatioDrawsTheNeedleAgain) {
  DialSurface surface;
  QRect reported;
  surface.SetOnChanged([&](QRect changed) { reported = changed; });
  surface.DrawLine(kNeedlePivot, kRestNeedleEnd);
  surface.SetPixelRatio(2.0);
  EXPECT_EQ(surface.Image().size(), QSize(314, 198));
  EXPECT_EQ(reported, QRect(0, 0, 157, 99));

  DialSurface twice(Qt::white, kDialAreaWidthPx, kDialAreaHeightPx, 2.0);
  twice.DrawLine(kNeedlePivot, kRestNeedleEnd);
  EXPECT_EQ(surface.Image(), twice.Image());
}

}  // namespace
}  // namespace lampmeter
