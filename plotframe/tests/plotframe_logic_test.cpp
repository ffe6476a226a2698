// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotframe/plotframe_logic.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "common/numbers.h"
#include "common/testing/fake_platform.h"
#include "common/testing/row_name.h"

namespace plotframe {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

const QRgb kGreen = qRgb(0, 128, 0);

int GreenPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == kGreen;
  }
  return count;
}

// The logic of ScaleDemo loaded from the folder that holds the generated picture, recording what
// the view is asked to show.
class ScaleDemoTest : public testing::Test {
 protected:
  ScaleDemoTest() {
    desktop.programFolder = QStringLiteral(ORVALD_BIN_DIR);
    demo.onTextShown = [this](int index, const QString& text) { shown.emplace_back(index, text); };
  }

  void ExpectScale(float width, float height, float left, float top) {
    EXPECT_EQ(demo.Scale().width, width);
    EXPECT_EQ(demo.Scale().height, height);
    EXPECT_EQ(demo.Scale().left, left);
    EXPECT_EQ(demo.Scale().top, top);
  }

  FakeDesktop desktop;
  ScaleDemoLogic demo{desktop};
  std::vector<std::pair<int, QString>> shown;
};

TEST_F(ScaleDemoTest, StartUpSetsTheCoordinateSystemThroughTheBoxes) {
  demo.Load();
  EXPECT_EQ(demo.Text(0), QStringLiteral("2000"));
  EXPECT_EQ(demo.Text(1), QStringLiteral("1600"));
  EXPECT_EQ(demo.Text(2), QStringLiteral("0"));
  EXPECT_EQ(demo.Text(3), QStringLiteral("-800"));
  ExpectScale(2000, 1600, 0, -800);
  // The top is written once, by the height's change; the fourth step finds it already there.
  const std::vector<std::pair<int, QString>> expected = {
      {0, "2000"}, {1, "1600"}, {3, "-800"}, {2, "0"}};
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(desktop.shown.empty());
  EXPECT_EQ(demo.Picture().size(), kSurfacePixels);
  EXPECT_EQ(GreenPixels(demo.Drawing()), 0);
}

TEST_F(ScaleDemoTest, HeightRewritesTheTop) {
  demo.Load();
  demo.TextEdited(1, QStringLiteral("1000"));
  EXPECT_EQ(demo.Text(3), QStringLiteral("-500"));
  ExpectScale(2000, 1000, 0, -500);
  // A top typed by hand lasts until the next change of the height.
  demo.TextEdited(3, QStringLiteral("-200"));
  ExpectScale(2000, 1000, 0, -200);
  demo.TextEdited(1, QStringLiteral("-1600"));
  EXPECT_EQ(demo.Text(3), QStringLiteral("800"));
  ExpectScale(2000, -1600, 0, 800);
}

TEST_F(ScaleDemoTest, DrawClearsFirstAndStartsAtTheOrigin) {
  demo.Load();
  demo.Draw();
  const int startUp = GreenPixels(demo.Drawing());
  EXPECT_GT(startUp, 250);
  EXPECT_EQ(demo.Position(), QPointF(2000, -544));

  // With scale left 0, a negative width leaves last below first: the draw only clears.
  demo.TextEdited(0, QStringLiteral("-1"));
  demo.Draw();
  EXPECT_EQ(GreenPixels(demo.Drawing()), 0);
  EXPECT_EQ(demo.Position(), QPointF(0, 0));
}

TEST_F(ScaleDemoTest, ExposedPartsLoseTheirLinesOnly) {
  demo.Load();
  std::vector<QRegion> repaints;
  demo.onSurfaceChanged = [&](const QRegion& region) { repaints.push_back(region); };
  demo.Draw();
  const QImage before = demo.Drawing();
  const QRect left(0, 0, 100, 201);
  demo.ForgetDrawing(QRegion(left.translated(-50, 0)) + QRegion(500, 500, 10, 10));
  const QImage& after = demo.Drawing();
  int keptRight = 0;
  for (int y = 0; y < 201; ++y) {
    for (int x = 0; x < 251; ++x) {
      if (x < 50) {
        ASSERT_EQ(qAlpha(after.pixel(x, y)), 0) << x << "," << y;
      } else {
        ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
        keptRight += after.pixel(x, y) == kGreen;
      }
    }
  }
  EXPECT_GT(keptRight, 0);
  ASSERT_EQ(repaints.size(), 2u);
  EXPECT_EQ(repaints.back(), QRegion(0, 0, 50, 201));
  EXPECT_EQ(demo.Picture().size(), kSurfacePixels);
}

// On a screen of two device pixels per logical pixel the drawing is kept at the device
// resolution; at one it is the surface's own 251 x 201 pixels.
TEST_F(ScaleDemoTest, DrawingFollowsTheDevicePixelRatio) {
  demo.SetDevicePixelRatio(2.0);
  demo.Load();
  demo.Draw();
  EXPECT_EQ(demo.Drawing().size(), kSurfacePixels * 2);
  EXPECT_EQ(demo.Drawing().devicePixelRatio(), 2.0);
  int drawn = 0;
  for (int y = 0; y < demo.Drawing().height(); ++y) {
    for (int x = 0; x < demo.Drawing().width(); ++x)
      drawn += qAlpha(demo.Drawing().pixel(x, y)) > 0;
  }
  EXPECT_GT(drawn, 1000);
  // A new ratio starts a clean drawing.
  demo.SetDevicePixelRatio(1.0);
  EXPECT_EQ(demo.Drawing().size(), kSurfacePixels);
  EXPECT_EQ(GreenPixels(demo.Drawing()), 0);
}

struct BadTextRow {
  const char* name;
  int index;
  const char* text;
};

const BadTextRow kBadTexts[] = {
    {"EmptyWidth", 0, ""},
    {"LoneSignHeight", 1, "-"},
    {"LonePointLeft", 2, "."},
    {"LettersTop", 3, "abc"},
    {"TrailingLettersWidth", 0, "12a"},
    {"ExponentHeight", 1, "1E5"},
    {"HexLeft", 2, "&H10"},
    {"ThousandsSeparatorTop", 3, "1,000"},
    {"TwoNumbersWidth", 0, "1 2"},
    {"BeyondSingleWidth", 0, "400000000000000000000000000000000000000"},
    {"BeyondSingleHeight", 1, "-400000000000000000000000000000000000000"},
    {"BeyondSingleLeft", 2, "400000000000000000000000000000000000000"},
    {"BeyondSingleTop", 3, "-400000000000000000000000000000000000000"},
    {"ZeroWidth", 0, "0"},
    {"ZeroHeight", 1, "0"},
    {"NegativeZeroWidth", 0, "-0.0"},
    {"WidthTooSmallForSingle", 0, "0.00000000000000000000000000000000000000000000000001"},
};

class ScaleDemoBadText : public ScaleDemoTest, public testing::WithParamInterface<BadTextRow> {};

TEST_P(ScaleDemoBadText, KeepsTheLastValidCoordinateSystem) {
  const BadTextRow& row = GetParam();
  demo.Load();
  demo.TextEdited(row.index, QString::fromLatin1(row.text));
  EXPECT_EQ(demo.Text(row.index), QString::fromLatin1(row.text));
  ExpectScale(2000, 1600, 0, -800);
  EXPECT_EQ(demo.Text(3), row.index == 3 ? QString::fromLatin1(row.text) : QStringLiteral("-800"));
  EXPECT_TRUE(desktop.shown.empty());
  demo.Draw();
  EXPECT_GT(GreenPixels(demo.Drawing()), 250);
  // Typing on to a valid text takes effect again.
  demo.TextEdited(row.index, QStringLiteral("100"));
  EXPECT_EQ(row.index == 0   ? demo.Scale().width
            : row.index == 1 ? demo.Scale().height
            : row.index == 2 ? demo.Scale().left
                             : demo.Scale().top,
            100.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleDemoBadText, testing::ValuesIn(kBadTexts),
                         testing_support::RowName{});

struct RoundTripRow {
  const char* name;
  double height;
};

class ScaleDemoRoundTrip : public ScaleDemoTest,
                           public testing::WithParamInterface<RoundTripRow> {};

// Guards against the boxes refusing the exponent form that the program itself writes into them
// ("-5E-06" for a height of 0.00001): the top box then showed a top the surface did not use.
TEST_P(ScaleDemoRoundTrip, EveryTextWrittenIntoABoxReadsBackAsItsNumber) {
  const double height = GetParam().height;
  demo.Load();
  const QString heightText = PlainNumber(height);
  demo.TextEdited(1, heightText);
  EXPECT_EQ(demo.Text(3), PlainNumber(-0.5 * height));
  EXPECT_FLOAT_EQ(demo.Scale().height, float(height)) << heightText.toStdString();
  EXPECT_FLOAT_EQ(demo.Scale().top, float(-0.5 * height)) << demo.Text(3).toStdString();
  // The same texts typed into the other boxes.
  demo.TextEdited(0, heightText);
  demo.TextEdited(2, demo.Text(3));
  EXPECT_FLOAT_EQ(demo.Scale().width, float(height));
  EXPECT_FLOAT_EQ(demo.Scale().left, float(-0.5 * height));
}

INSTANTIATE_TEST_SUITE_P(Heights, ScaleDemoRoundTrip,
                         testing::Values(RoundTripRow{"E_30", 1e-30}, RoundTripRow{"E_20", 3.5e-20},
                                         RoundTripRow{"E_10", 1e-10}, RoundTripRow{"E_6", 2e-6},
                                         RoundTripRow{"E_5", 1e-5}, RoundTripRow{"E_4", 1e-4},
                                         RoundTripRow{"One", 1}, RoundTripRow{"MinusE_5", -1e-5},
                                         RoundTripRow{"E14", 1e14}, RoundTripRow{"E15", 2e15},
                                         RoundTripRow{"E16", 1.25e16}, RoundTripRow{"E20", 1e20},
                                         RoundTripRow{"MinusE25", -7e25},
                                         RoundTripRow{"E30", 1e30}),
                         testing_support::RowName{});

const char* const kExponentTexts[] = {"1E5",    "1e+05",  "1E+",    "E+05",    "1E+0.5",
                                      "1 E+05", "1E +05", "1E+05x", "&H1E+05", "1E+99999"};

// Only the plain form's own exponent form counts: a mantissa, "E", a sign and digits.
TEST_F(ScaleDemoTest, OtherExponentTextsAreNoNumbers) {
  demo.Load();
  for (const char* text : kExponentTexts) {
    demo.TextEdited(0, QString::fromLatin1(text));
    EXPECT_EQ(demo.Scale().width, 2000.0f) << text;
  }
  demo.TextEdited(0, QStringLiteral(" -1.5E+03 "));
  EXPECT_EQ(demo.Scale().width, -1500.0f);
}

TEST_F(ScaleDemoTest, LoopBoundsOutsideSixteenBitsAreHeldInside) {
  demo.Load();
  demo.TextEdited(2, QStringLiteral("-40000"));
  demo.TextEdited(0, QStringLiteral("100000"));
  demo.Draw();
  EXPECT_EQ(demo.Position(), QPointF(32767, ChirpY(32767)));
  demo.TextEdited(2, QStringLiteral("32767"));
  demo.TextEdited(0, QStringLiteral("1"));
  demo.Draw();
  EXPECT_EQ(demo.Position(), QPointF(32767, ChirpY(32767)));
}

// What FRMFULL.BMP holds in a row's folder: nothing, bytes that are no picture, or the first
// bytes of the shipped picture only.
struct PictureRow {
  const char* name;
  const char* bytes;    // the file's content; nullptr for no file, "" for a cut copy
  qsizetype keptBytes;  // of the shipped picture, for a cut copy; negative: all but that many
};

class ScaleDemoPicture : public testing::TestWithParam<PictureRow> {};

// A cut-short picture once loaded without error and showed as a black surface; it is as
// unreadable as a missing one.
TEST_P(ScaleDemoPicture, UnreadablePictureOpensWithoutItAndSaysSoOnce) {
  const PictureRow& row = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  if (row.bytes) {
    QByteArray content(row.bytes);
    if (content.isEmpty()) {
      QFile shipped(QStringLiteral(ORVALD_BIN_DIR "/FRMFULL.BMP"));
      ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
      const QByteArray whole = shipped.readAll();
      content = whole.first(row.keptBytes >= 0 ? row.keptBytes : whole.size() + row.keptBytes);
    }
    QFile file(folder.filePath(QStringLiteral("FRMFULL.BMP")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
  }
  FakeDesktop desktop;
  desktop.programFolder = folder.path();
  ScaleDemoLogic demo(desktop);
  demo.Load();
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_TRUE(desktop.shown[0].text.contains(QStringLiteral("FRMFULL.BMP")));
  EXPECT_TRUE(demo.Picture().isNull());
  EXPECT_EQ(demo.Text(3), QStringLiteral("-800"));
  demo.Draw();
  EXPECT_GT(GreenPixels(demo.Drawing()), 250);
  EXPECT_FALSE(desktop.Ended());
}

INSTANTIATE_TEST_SUITE_P(Files, ScaleDemoPicture,
                         testing::Values(PictureRow{"Missing", nullptr, 0},
                                         PictureRow{"NoBitmap", "BM this is no bitmap", 0},
                                         PictureRow{"HeaderOnly", "", 54},
                                         PictureRow{"First1000Bytes", "", 1000},
                                         PictureRow{"LastRowHalfGone", "", -400},
                                         PictureRow{"OneByteShort", "", -1}),
                         testing_support::RowName{});

TEST(ScaleDemoPictureWhole, TheShippedPictureLoadsWithoutAMessage) {
  FakeDesktop desktop;
  desktop.programFolder = QStringLiteral(ORVALD_BIN_DIR);
  ScaleDemoLogic demo(desktop);
  demo.Load();
  EXPECT_TRUE(desktop.shown.empty());
  EXPECT_EQ(demo.Picture().size(), kSurfacePixels);
}

}  // namespace
}  // namespace plotframe
