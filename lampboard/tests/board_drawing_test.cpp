// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampboard/board_drawing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Checks the geometry and colour functions as plain values, without painting a widget. The row of
// lamps is tried on three area shapes, and the other tests mostly compare two results with each
// other, such as pressed with released, so exact sizes stay free to change. This printer stands in
// the global namespace because QSizeF does: GoogleTest finds it by argument-dependent lookup and
// shows a failing area as "332 x 72".
void PrintTo(const QSizeF& size, std::ostream* out) {
  *out << size.width() << " x " << size.height();
}

namespace lampboard {
namespace {

class LampCirclesTest : public testing::TestWithParam<QSizeF> {};

TEST_P(LampCirclesTest, EightLampsInOrderInsideTheAreaWithoutTouching) {
  const QSizeF area = GetParam();
  const auto lamps = LampCircles(area);
  const QRectF bounds(QPointF(0, 0), area);
  for (int i = 0; i < 8; ++i) {
    EXPECT_GT(lamps[i].radius, 0.0) << i;
    EXPECT_TRUE(bounds.contains(lamps[i].Bounds())) << i;
    // The tolerance lets a lamp end just where its number begins, whatever the rounding.
    EXPECT_LT(lamps[i].Bounds().bottom(), LampLabelRect(area, i).top() + 1e-9)
        << "the bit number stays clear of lamp " << i;
    if (i > 0) {
      // Radii are above zero, so this also proves that the bits run from left to right.
      EXPECT_GT(lamps[i].center.x() - lamps[i - 1].center.x(),
                lamps[i].radius + lamps[i - 1].radius)
          << "lamps " << i - 1 << " and " << i << " overlap";
      EXPECT_DOUBLE_EQ(lamps[i].center.y(), lamps[0].center.y());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Areas, LampCirclesTest,
                         testing::Values(QSizeF(332, 72), QSizeF(80, 200), QSizeF(800, 20)),
                         [](const testing::TestParamInfo<QSizeF>& info) {
                           // GoogleTest takes only letters, digits and underscores in a name: 332
                           // by 72 becomes W332H72.
                           std::string name = "W";
                           name += std::to_string(int(info.param.width()));
                           name += 'H';
                           name += std::to_string(int(info.param.height()));
                           return name;
                         });

TEST(LampCirclesTest, EmptyAreaGivesNoNegativeRadius) {
  for (const Circle& lamp : LampCircles(QSizeF(0, 0))) EXPECT_EQ(lamp.radius, 0.0);
}

TEST(StartCapTest, CentredAndSinksWhenPressed) {
  const QSizeF area(96, 96);
  const Circle up = StartCap(area, false);
  const Circle down = StartCap(area, true);
  EXPECT_EQ(up.center, QPointF(48, 48));
  EXPECT_LT(down.radius, up.radius);
  EXPECT_GT(down.center.y(), up.center.y());
  EXPECT_TRUE(up.Contains(QPointF(48, 48)));
  // (2, 2) lies about 65 from the centre, and no circle wider than 48 in radius fits the area.
  EXPECT_FALSE(up.Contains(QPointF(2, 2))) << "the corners are outside the round button";
}

TEST(SlideSwitchShapeTest, KnobUpWhenOnDownWhenOffAlwaysInTheSlot) {
  const QSizeF area(28, 62);
  const SlideShape on = SlideSwitchShape(area, true);
  const SlideShape off = SlideSwitchShape(area, false);
  EXPECT_TRUE(on.slot.contains(on.knob));
  EXPECT_TRUE(off.slot.contains(off.knob));
  // y grows downwards, so the smaller value is the higher knob.
  EXPECT_LT(on.knob.center().y(), on.slot.center().y());
  EXPECT_GT(off.knob.center().y(), off.slot.center().y());
  EXPECT_LE(on.label.bottom(), on.slot.top());
}

TEST(LampColorsTest, LitLampsAreBrightAndUnpluggedOnesGrey) {
  const LampColors lit = LampColorsFor(true, true);
  const LampColors unlit = LampColorsFor(false, true);
  const LampColors unplugged = LampColorsFor(true, false);
  EXPECT_GT(lit.centre.lightness(), unlit.centre.lightness() + 80);
  EXPECT_EQ(unplugged.centre.saturation(), 0);
}

}  // namespace
}  // namespace lampboard
