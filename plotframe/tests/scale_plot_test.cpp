// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotframe/scale_plot.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPen>
#include <cmath>

#include "common/testing/row_name.h"

namespace plotframe {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// Checks the arithmetic and the drawing of the plot without a window. A ScaleSystem gives left,
// top, width and height; DrawBounds turns it into a range of whole x values, ChirpPoints makes one
// curve point for each, and DrawPolyline maps the points to pixels and draws them, starting from a
// given position. The first tests take these steps one by one; the later ones draw into a
// transparent image and compare pixels with computed positions, with values worked out by hand, or
// with a plain segment-by-segment drawing.
const ScaleSystem kStartUp{0.0f, -800.0f, 2000.0f, 1600.0f};

TEST(ToPixel, MapsTheEdgesOfTheCoordinateSystemOntoTheArea) {
  EXPECT_EQ(ToPixel(kStartUp, kSurfacePixels, {0, -800}), QPointF(0, 0));
  // The far corner maps to (251, 201), one past the last pixel (250, 200): the right and bottom
  // edges of the coordinate system lie just outside the image.
  EXPECT_EQ(ToPixel(kStartUp, kSurfacePixels, {2000, 800}), QPointF(251, 201));
  EXPECT_EQ(ToPixel(kStartUp, kSurfacePixels, {1000, 0}), QPointF(125.5, 100.5));
  // PixelOf rounds down: y = 0 lies at 800 / 1600 * 201 = 100.5, which is row 100.
  EXPECT_EQ(PixelOf(kStartUp, kSurfacePixels, {0, 0}), QPoint(0, 100));
  EXPECT_EQ(PixelOf(kStartUp, kSurfacePixels, {1999, 799}), QPoint(250, 200));
  // Negative extents turn the axes: y grows upward, x leftward.
  const ScaleSystem turned{0.0f, 800.0f, -2000.0f, -1600.0f};
  // Both quotients stay positive because offset and extent change sign together: (-2000 - 0) /
  // -2000 = 1 gives the right edge.
  EXPECT_EQ(ToPixel(turned, kSurfacePixels, {0, 800}), QPointF(0, 0));
  EXPECT_EQ(ToPixel(turned, kSurfacePixels, {-2000, -800}), QPointF(251, 201));
}

// A left edge and a width with the first and last x expected from them. Both bounds are included,
// so last below first means no points at all.
struct BoundsRow {
  const char* name;
  float left;
  float width;
  int first;
  int last;
};

// First is left and last is left + width, each rounded with halves going to the even number and
// then held within -32768 to 32767. With left 1.5 and width 2000 that is 2 and 2001.5 -> 2002. In
// BothBoundsPastTheRange, -40000 and 60000 become the two limits; in the rows with 3.0e38 the sum
// is beyond what a float can hold and still has to end at the limit.
const BoundsRow kBoundsRows[] = {
    {"StartUp", 0.0f, 2000.0f, 0, 2000},
    {"LeftMinus1000", -1000.0f, 2000.0f, -1000, 1000},
    {"HalfGoesDownToEven", 0.5f, 2000.0f, 0, 2000},
    {"HalfGoesUpToEven", 1.5f, 2000.0f, 2, 2002},
    {"NegativeWidthIsEmpty", 0.0f, -1.0f, 0, -1},
    {"LastAt32767", 32000.0f, 767.0f, 32000, 32767},
    {"RightEdgePastTheRange", 32767.0f, 1.0f, 32767, 32767},
    {"BothBoundsPastTheRange", -40000.0f, 100000.0f, -32768, 32767},
    {"FarBeyondTheRange", 3.0e38f, 3.0e38f, 32767, 32767},
    {"FarBelowTheRange", -3.0e38f, -3.0e38f, -32768, -32768},
};

class DrawBoundsTest : public testing::TestWithParam<BoundsRow> {};

TEST_P(DrawBoundsTest, RoundsOnceAndStaysInSixteenBits) {
  const BoundsRow& row = GetParam();
  // The top and height are the same for every row; the rows vary left and width alone.
  const LoopBounds bounds = DrawBounds({row.left, 0.0f, row.width, 1.0f});
  EXPECT_EQ(bounds.first, row.first);
  EXPECT_EQ(bounds.last, row.last);
  const std::vector<QPoint> points = ChirpPoints(bounds);
  // Both ends count, so 0 to 2000 gives 2001 points. The order is tested first because -1 - 0 + 1
  // is right by chance, while a lower last would wrap around in size_t.
  const size_t expected = row.last < row.first ? 0 : size_t(row.last - row.first + 1);
  ASSERT_EQ(points.size(), expected);
  if (!points.empty()) {
    // front() and back() need at least one point, which NegativeWidthIsEmpty does not have.
    EXPECT_EQ(points.front().x(), row.first);
    EXPECT_EQ(points.back().x(), row.last);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DrawBoundsTest, testing::ValuesIn(kBoundsRows),
                         testing_support::RowName{});

TEST(ChirpY, FollowsTheChirpedSine) {
  EXPECT_EQ(ChirpY(0), 0);
  // The angle is (0.001 + 0.000002 * x) * x, so the curve is not symmetric about 0: x = -1000
  // gives 1 and x = 1000 gives 3.
  EXPECT_EQ(ChirpY(-1000), 841);  // 1000 sin(1)
  EXPECT_EQ(ChirpY(1000), 141);   // 1000 sin(3)
  EXPECT_EQ(ChirpY(2000), -544);  // 1000 sin(10)
  EXPECT_EQ(ChirpY(200), 276);    // 1000 sin(0.28)
  // Steps of 97 sample the whole sixteen-bit range in under 700 values. nearbyint rounds halves to
  // even in the default rounding mode.
  for (int x = -32768; x <= 32767; x += 97) {
    EXPECT_EQ(ChirpY(x), std::nearbyint(1000.0 * std::sin((0.001 + 0.000002 * x) * x))) << x;
  }
}

TEST(ChirpPoints, StartUpValuesGive2001PointsFromTheOrigin) {
  const std::vector<QPoint> points = ChirpPoints(DrawBounds(kStartUp));
  ASSERT_EQ(points.size(), 2001u);
  // The first segment, from the cleared position (0, 0), has no length.
  EXPECT_EQ(points.front(), QPoint(0, 0));
  EXPECT_EQ(points.back(), QPoint(2000, -544));
}

TEST(ClipSegment, CutsAtTheEdgesAndDropsWhatLiesOutside) {
  const QRectF rect(0, 0, 10, 10);
  // ClipSegment moves the two points in place, so the checks read the cut ends from the variables
  // passed in.
  QPointF a(-10, 5), b(20, 5);
  ASSERT_TRUE(ClipSegment(a, b, rect));
  EXPECT_EQ(a, QPointF(0, 5));
  EXPECT_EQ(b, QPointF(10, 5));
  // Both ends lie left of the rectangle, so no part of the segment can touch it, although it spans
  // the full height.
  QPointF c(-5, -5), d(-1, 20);
  EXPECT_FALSE(ClipSegment(c, d, rect));
  QPointF e(2, 3), f(4, 5);
  ASSERT_TRUE(ClipSegment(e, f, rect));
  EXPECT_EQ(e, QPointF(2, 3));
  EXPECT_EQ(f, QPointF(4, 5));
  // An end as far away as 1e300 must still be cut to the exact edge, without the near end being
  // disturbed.
  QPointF g(1e300, 5), h(5, 5);
  ASSERT_TRUE(ClipSegment(g, h, rect));
  EXPECT_EQ(g, QPointF(10, 5));
  EXPECT_EQ(h, QPointF(5, 5));
  QPointF i(1e300, 1e300), j(5, 5);
  ASSERT_TRUE(ClipSegment(i, j, rect));
  // Cut along the diagonal, where both coordinates are computed; EXPECT_DOUBLE_EQ allows for the
  // last few bits of rounding.
  EXPECT_DOUBLE_EQ(i.x(), 10);
  EXPECT_DOUBLE_EQ(i.y(), 10);
}

// Starts fully transparent, so an alpha of 0 means that nothing was drawn on a pixel.
QImage BlankSurface() {
  QImage image(kSurfacePixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

const QRgb kGreen = qRgb(0, 128, 0);

TEST(DrawPolyline, PutsEveryPointOfTheTableOnItsPixel) {
  QImage image = BlankSurface();
  const std::vector<QPoint> points = ChirpPoints(DrawBounds(kStartUp));
  const QPointF end = DrawPolyline(image, kStartUp, {0, 0}, points, QColor(kGreen));
  // The returned position is the last point in curve coordinates, not in pixels.
  EXPECT_EQ(end, QPointF(2000, -544));
  int inside = 0;
  for (const QPoint& point : points) {
    const QPoint pixel = PixelOf(kStartUp, kSurfacePixels, QPointF(point));
    // Points beyond y = 800 or above y = -800 have no pixel, nor has x = 2000, which maps to
    // column 251.
    if (!image.rect().contains(pixel)) continue;
    ++inside;
    ASSERT_EQ(image.pixel(pixel), kGreen) << point.x() << "," << point.y();
  }
  // Guards the loop above, which would also pass if it skipped every point.
  EXPECT_GT(inside, 1000);
  // Positive sine values lie below the middle line; the top-left corner stays untouched.
  EXPECT_EQ(image.pixel(25, 135), kGreen);
  // The mirror image of (25, 135) about the middle line, where the curve would be if y were turned
  // over.
  EXPECT_EQ(qAlpha(image.pixel(25, 65)), 0);
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  // Where the curve passes y = 800 it is cut at the bottom edge.
  bool bottomRow = false;
  for (int x = 0; x < image.width(); ++x) bottomRow = bottomRow || image.pixel(x, 200) == kGreen;
  EXPECT_TRUE(bottomRow);
}

// A number of device pixels per logical pixel, with the name shown for the row.
struct RatioRow {
  const char* name;
  qreal ratio;
};

class DrawPolylineAtRatio : public testing::TestWithParam<RatioRow> {};

// On a screen of more than one device pixel per logical pixel the curve is drawn at the device
// resolution: through every point, one logical pixel wide, not a magnified 1x picture.
TEST_P(DrawPolylineAtRatio, DrawsOneLogicalPixelWideAtTheDeviceResolution) {
  const qreal ratio = GetParam().ratio;
  // The image is sized in device pixels: at 1.5 the 251 by 201 surface becomes 376.5 by 301.5,
  // rounded to 377 by 302.
  QImage image((QSizeF(kSurfacePixels) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  const std::vector<QPoint> points = ChirpPoints(DrawBounds(kStartUp));
  EXPECT_EQ(DrawPolyline(image, kStartUp, {0, 0}, points, QColor(kGreen)), QPointF(2000, -544));
  int inside = 0;
  for (const QPoint& point : points) {
    // ToPixel gives logical pixels, while image.pixel() counts device pixels. At ratio 2 the point
    // (1000, 141) is at logical (125.5, 118.2), so at device pixel (251, 236).
    const QPointF at = ToPixel(kStartUp, kSurfacePixels, QPointF(point)) * ratio;
    const QPoint device(int(std::floor(at.x())), int(std::floor(at.y())));
    if (!image.rect().contains(device)) continue;
    ++inside;
    // Any coverage will do here, unlike at 1x, because smoothed edges may leave the pixel partly
    // transparent.
    ASSERT_GT(qAlpha(image.pixel(device)), 0) << point.x() << "," << point.y();
  }
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);

  // With room above and below, the first crest (x = 671) is level: the column through it crosses
  // the line over one logical pixel.
  const ScaleSystem tall{0.0f, -2000.0f, 2000.0f, 4000.0f};
  // Removes the first curve, which would otherwise be counted along with the second.
  image.fill(Qt::transparent);
  DrawPolyline(image, tall, {0, 0}, ChirpPoints(DrawBounds(tall)), QColor(kGreen));
  const int column = int(ToPixel(tall, kSurfacePixels, QPointF(671, 0)).x() * ratio);
  int covered = 0;
  // Counts the pixels of the column that are at least half covered. The limits are 1 to 3 at ratio
  // 1.5, 2 to 3 at 2 and 3 to 4 at 3; a 1x picture magnified or a line one device pixel wide at
  // ratio 2 or 3 is what they are meant to tell apart.
  for (int y = 0; y < image.height(); ++y) covered += qAlpha(image.pixel(column, y)) >= 128;
  EXPECT_GE(covered, int(std::floor(ratio)));
  EXPECT_LE(covered, int(std::ceil(ratio)) + 1) << "smoothed edges at most";
}

INSTANTIATE_TEST_SUITE_P(Ratios, DrawPolylineAtRatio,
                         testing::Values(RatioRow{"OneAndAHalf", 1.5}, RatioRow{"Two", 2.0},
                                         RatioRow{"Three", 3.0}),
                         testing_support::RowName{});

TEST(DrawPolyline, NegativeHeightTurnsTheCurveUpward) {
  QImage image = BlankSurface();
  const ScaleSystem turned{0.0f, 800.0f, 2000.0f, -1600.0f};
  DrawPolyline(image, turned, {0, 0}, ChirpPoints(DrawBounds(turned)), QColor(kGreen));
  // With top 800 and height -1600 the point (200, 276) falls on row (276 - 800) / -1600 * 201 =
  // 65.8, so 65 instead of 135.
  EXPECT_EQ(image.pixel(25, 65), kGreen);
  EXPECT_EQ(qAlpha(image.pixel(25, 135)), 0);
}

TEST(DrawPolyline, FirstSegmentJoinsTheOriginToTheFirstPoint) {
  // Left -1000: a straight line from (0, 0) to (-1000, 841), then the curve.
  const ScaleSystem scale{-1000.0f, -800.0f, 2000.0f, 1600.0f};
  QImage image = BlankSurface();
  const std::vector<QPoint> points = ChirpPoints(DrawBounds(scale));
  ASSERT_EQ(points.front(), QPoint(-1000, 841));
  DrawPolyline(image, scale, {0, 0}, points, QColor(kGreen));
  // (0, 0) is at pixel (125, 100); on the way to (-1000, 841), which lies below the area, the
  // line leaves through the bottom edge.
  EXPECT_EQ(image.pixel(125, 100), kGreen);
  // At x = -400 the straight line is at 0.4 * 841 = 336.4, row 142, while the curve itself is at
  // -80, row 90. Green here therefore comes from the joining line.
  const QPoint halfway = PixelOf(scale, kSurfacePixels, {-400, 336.4});
  EXPECT_EQ(image.pixel(halfway), kGreen);
}

// Points of the curve and the pixels that hold them, worked out by hand: column
// floor((x - left) / width * 251), row floor((y - top) / height * 201).
struct HandPixelRow {
  const char* name;
  ScaleSystem scale;
  QPoint point;
  QPoint pixel;
};

// HalfLeftFirstPoint shows that the loop starts at the rounded left, 2, while the mapping uses the
// exact 1.5: column (2 - 1.5) / 2000 * 251 = 0.06 -> 0, row (2 + 500) / 1000 * 201 = 100.9 -> 100.
const HandPixelRow kHandPixels[] = {
    {"StartUpSinOf3", kStartUp, {1000, 141}, {125, 118}},
    {"StartUpSinOf6", kStartUp, {1500, -279}, {188, 65}},
    {"TurnedSinOf3", {0.0f, 800.0f, 2000.0f, -1600.0f}, {1000, 141}, {125, 82}},
    {"TurnedSinOf6", {0.0f, 800.0f, 2000.0f, -1600.0f}, {1500, -279}, {188, 135}},
    {"LeftMinus1000AboveTheMiddle", {-1000.0f, -800.0f, 2000.0f, 1600.0f}, {-250, -125}, {94, 84}},
    {"LeftMinus1000BelowTheMiddle", {-1000.0f, -800.0f, 2000.0f, 1600.0f}, {-750, 366}, {31, 146}},
    {"HalfLeftFirstPoint", {1.5f, -500.0f, 2000.0f, 1000.0f}, {2, 2}, {0, 100}},
    {"HalfLeftSinOf3", {1.5f, -500.0f, 2000.0f, 1000.0f}, {1000, 141}, {125, 128}},
};

class DrawPolylineByHand : public testing::TestWithParam<HandPixelRow> {};

TEST_P(DrawPolylineByHand, CurvePassesThePixelWorkedOut) {
  const HandPixelRow& row = GetParam();
  // Makes sure that the point in the table really is on the curve before its pixel is judged.
  ASSERT_EQ(ChirpY(row.point.x()), row.point.y());
  QImage image = BlankSurface();
  DrawPolyline(image, row.scale, {0, 0}, ChirpPoints(DrawBounds(row.scale)), QColor(kGreen));
  EXPECT_EQ(image.pixel(row.pixel), kGreen);
}

INSTANTIATE_TEST_SUITE_P(Table, DrawPolylineByHand, testing::ValuesIn(kHandPixels),
                         testing_support::RowName{});

// Drawing every segment on its own, with the same cut and the same pixel of each end, is the
// plain way; the merged vertical spans must give exactly its pixels.
QImage DrawEverySegment(const ScaleSystem& scale, const std::vector<QPoint>& points) {
  QImage image = BlankSurface();
  QPainter painter(&image);
  painter.setPen(QPen(QColor(kGreen), 1));
  // Two pixels wider than the image on each side, so the ends made by cutting fall outside the
  // picture.
  const QRectF bounds(-2.0, -2.0, image.width() + 4.0, image.height() + 4.0);
  QPointF previous = ToPixel(scale, image.size(), {0, 0});
  for (const QPoint& point : points) {
    QPointF a = previous;
    QPointF b = ToPixel(scale, image.size(), QPointF(point));
    // Kept before the cut, which changes a and b, and before the continue: the next segment must
    // start from the true point even if this one was dropped.
    previous = b;
    if (!ClipSegment(a, b, bounds)) continue;
    // floor, not a plain conversion to int, because cut ends can be negative: -0.5 belongs to
    // pixel -1, and truncation would put it on pixel 0.
    painter.drawLine(QPoint(int(std::floor(a.x())), int(std::floor(a.y()))),
                     QPoint(int(std::floor(b.x())), int(std::floor(b.y()))));
  }
  return image;
}

struct ScaleRow {
  const char* name;
  ScaleSystem scale;
};

// The scales range from many points per column to many columns per point: FullSixteenBitRange puts
// about 260 points on each column, FewPointsWideApart has 21 points some 12.5 columns apart. In
// ThinBandOfY one unit of y is 6.7 rows, so most of the curve lies outside.
const ScaleRow kScaleRows[] = {
    {"StartUp", kStartUp},
    {"LeftMinus1000", {-1000.0f, -800.0f, 2000.0f, 1600.0f}},
    {"HeightTurned", {0.0f, 800.0f, 2000.0f, -1600.0f}},
    {"CutAtEveryEdge", {-300.0f, -300.0f, 1500.0f, 600.0f}},
    {"HalfLeftShortHeight", {1.5f, -500.0f, 2000.0f, 1000.0f}},
    {"FullSixteenBitRange", {-32768.0f, -800.0f, 65534.0f, 1600.0f}},
    {"FewPointsWideApart", {990.0f, -100.0f, 20.0f, 300.0f}},
    {"ThinBandOfY", {0.0f, 90.0f, 3000.0f, 30.0f}},
    {"SeveralPointsPerPixelBothWays", {-5000.0f, -3000.0f, 10000.0f, 6000.0f}},
};

class DrawPolylineMerging : public testing::TestWithParam<ScaleRow> {};

TEST_P(DrawPolylineMerging, GivesThePixelsOfEverySegmentDrawn) {
  const ScaleSystem& scale = GetParam().scale;
  const std::vector<QPoint> points = ChirpPoints(DrawBounds(scale));
  QImage merged = BlankSurface();
  DrawPolyline(merged, scale, {0, 0}, points, QColor(kGreen));
  const QImage reference = DrawEverySegment(scale, points);
  int green = 0;
  for (int y = 0; y < merged.height(); ++y) {
    for (int x = 0; x < merged.width(); ++x) {
      ASSERT_EQ(merged.pixel(x, y), reference.pixel(x, y)) << x << "," << y;
      green += reference.pixel(x, y) == kGreen;
    }
  }
  // Two blank images would agree as well, so some of the curve has to be visible.
  EXPECT_GT(green, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DrawPolylineMerging, testing::ValuesIn(kScaleRows),
                         testing_support::RowName{});

TEST(DrawPolyline, TinyExtentsAndFarPointsDoNotFail) {
  QImage image = BlankSurface();
  // Dividing by such extents gives coordinates far beyond the range of int and even of float, so
  // they must be cut before they are turned into whole pixels.
  const ScaleSystem tiny{0.0f, 0.0f, 1e-38f, 1e-45f};
  const std::vector<QPoint> points = ChirpPoints({-32768, 32767});
  ASSERT_EQ(points.size(), 65536u);
  DrawPolyline(image, tiny, {0, 0}, points, QColor(kGreen));
  // Everything but the origin's pixel lies far outside; lines leaving it are cut at the edges.
  EXPECT_EQ(image.pixel(0, 0), kGreen);
}

}  // namespace
}  // namespace plotframe
