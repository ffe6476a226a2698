// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/support.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>
#include <string>
#include <vector>

#include "common/testing/fake_platform.h"
#include "common/testing/row_name.h"
#include "platform/codepage.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// --- Profile helpers ----------------------------------------------------------------------------

// Each test works on a profile file of its own in a fresh folder.
class Profile : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ProfilePath = dir_.filePath(QStringLiteral("Keeper.ini"));
  }
  void TearDown() override { ProfilePath.clear(); }

  // Writes the file as raw bytes (CP932 where it holds Japanese text).
  void WriteFile(const QByteArray& bytes) {
    QFile file(ProfilePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  QByteArray FileBytes() {
    QFile file(ProfilePath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

  QTemporaryDir dir_;
};

TEST_F(Profile, MissingFileSectionOrKeyGivesQuestionMarks) {
  EXPECT_EQ(ReadProfileString(QStringLiteral("FORM"), QStringLiteral("Top")), u"???");
  WriteFile("[FORM]\r\nTop=120\r\n");
  EXPECT_EQ(ReadProfileString(QStringLiteral("FORM"), QStringLiteral("Left")), u"???");
  EXPECT_EQ(ReadProfileString(QStringLiteral("Text"), QStringLiteral("Top")), u"???");
  EXPECT_EQ(ReadProfileString(QStringLiteral("FORM"), QStringLiteral("Top")), u"120");
}

TEST_F(Profile, EmptyValueIsEmptyText) {
  WriteFile("[Text]\r\nText1=\r\n");
  EXPECT_EQ(ReadProfileString(QStringLiteral("Text"), QStringLiteral("Text1")), QString());
}

struct CutRow {
  const char* name;
  QByteArray stored;  // CP932 bytes of the value in the file
  QString expected;
};

class ProfileCut : public Profile, public testing::WithParamInterface<CutRow> {};

// The read buffer holds 2599 bytes and the NUL. "あ" is 0x82 0xA0 in CP932.
TEST_P(ProfileCut, ValueIsCutToTheBuffer) {
  WriteFile("[Text]\r\nText1=" + GetParam().stored + "\r\n");
  EXPECT_EQ(ReadProfileString(QStringLiteral("Text"), QStringLiteral("Text1")),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ProfileCut,
    testing::Values(CutRow{"Longer", QByteArray(3000, 'x'), QString(2599, u'x')},
                    CutRow{"JustFits", QByteArray(2599, 'y'), QString(2599, u'y')},
                    CutRow{"CutInsideJapaneseCharacter", QByteArray(2598, 'z') + "\x82\xA0",
                           QString(2598, u'z')},
                    CutRow{"JapaneseCharacterJustFits", QByteArray(2597, 'z') + "\x82\xA0",
                           QString(2597, u'z') + u'あ'}),
    testing_support::RowName());

TEST_F(Profile, JapaneseNamesAndValuesTravelAsCp932) {
  const QString section = QStringLiteral("System");
  const QString key = QStringLiteral("ｻﾝﾌﾟﾙの色");
  const QString value = QStringLiteral("テキスト 表示");
  WriteProfileString(section, key, value);
  // The file holds CP932 bytes, not UTF-8.
  const QByteArray bytes = FileBytes();
  EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(platform::ToAnsi(key))));
  EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(platform::ToAnsi(value))));
  EXPECT_FALSE(bytes.contains(key.toUtf8()));
  EXPECT_EQ(ReadProfileString(section, key), value);
}

TEST_F(Profile, JapaneseFolderInProfilePath) {
  const QString folder = dir_.filePath(QStringLiteral("設定"));
  ASSERT_TRUE(QDir().mkpath(folder));
  ProfilePath = folder + QStringLiteral("/Keeper.ini");
  WriteProfileString(QStringLiteral("Text"), QStringLiteral("Text1"), QStringLiteral("abc"));
  EXPECT_TRUE(QFile::exists(ProfilePath));
  EXPECT_EQ(ReadProfileString(QStringLiteral("Text"), QStringLiteral("Text1")), u"abc");
}

TEST_F(Profile, WriteCreatesThenReplaces) {
  WriteProfileString(QStringLiteral("FORM"), QStringLiteral("Left"), QStringLiteral("1500"));
  EXPECT_EQ(ReadProfileString(QStringLiteral("FORM"), QStringLiteral("Left")), u"1500");
  WriteProfileString(QStringLiteral("FORM"), QStringLiteral("Top"), QStringLiteral("900"));
  WriteProfileString(QStringLiteral("FORM"), QStringLiteral("Left"), QStringLiteral("30"));
  EXPECT_EQ(ReadProfileString(QStringLiteral("FORM"), QStringLiteral("Left")), u"30");
  EXPECT_EQ(ReadProfileString(QStringLiteral("FORM"), QStringLiteral("Top")), u"900");
  EXPECT_EQ(ReadProfileInt(QStringLiteral("FORM"), QStringLiteral("Left"), 7), 30);
}

TEST_F(Profile, IntMissingGivesDefault) {
  EXPECT_EQ(ReadProfileInt(QStringLiteral("FORM"), QStringLiteral("Left"), -5), -5);
  WriteFile("[FORM]\r\nTop=120\r\n");
  EXPECT_EQ(ReadProfileInt(QStringLiteral("FORM"), QStringLiteral("Left"), 32767), 32767);
  EXPECT_EQ(ReadProfileInt(QStringLiteral("System"), QStringLiteral("Top"), -32768), -32768);
}

TEST_F(Profile, IntBeyondSixteenBitsComesBackWhole) {
  WriteFile("[System]\r\nColor=16777215\r\nNegative=-2147483648\r\n");
  EXPECT_EQ(ReadProfileInt(QStringLiteral("System"), QStringLiteral("Color"), 0), 16777215);
  EXPECT_EQ(ReadProfileInt(QStringLiteral("System"), QStringLiteral("Negative"), 0),
            -2147483647 - 1);
}

TEST_F(Profile, ProfilePathIsLeftAlone) {
  const QString path = ProfilePath;
  WriteProfileString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
  ReadProfileString(QStringLiteral("A"), QStringLiteral("B"));
  ReadProfileInt(QStringLiteral("A"), QStringLiteral("B"), 0);
  EXPECT_EQ(ProfilePath, path);
}

// --- WaitTicks ----------------------------------------------------------------------------------

struct WaitRow {
  const char* name;
  float delay;
  std::vector<int32_t> readings;  // the first is the start; the wait must end at the last
};

class Wait : public testing::TestWithParam<WaitRow> {};

TEST_P(Wait, EndsAtTheFirstReadingPastTheTarget) {
  const WaitRow& row = GetParam();
  FakeTickClock clock(row.readings);
  int pumps = 0;
  int pumpsBeforeReading = 0;
  WaitTicks(row.delay, clock, [&] {
    ++pumps;
    // Every reading after the start is preceded by exactly one pump.
    if (clock.reads == pumps) ++pumpsBeforeReading;
  });
  EXPECT_EQ(clock.reads, int(row.readings.size()));
  EXPECT_EQ(pumps, int(row.readings.size()) - 1);
  EXPECT_EQ(pumpsBeforeReading, pumps);
}

constexpr int32_t kMin = -2147483647 - 1;

INSTANTIATE_TEST_SUITE_P(
    Table, Wait,
    testing::Values(
        // The loop pumps and reads once even when no time is to pass.
        WaitRow{"ZeroDelayEndsAboveStart", 0.0f, {100, 100, 100, 101}},
        WaitRow{"ZeroDelayReadsAtLeastOnce", 0.0f, {100, 101}},
        WaitRow{"OrdinaryDelay", 50.0f, {1000, 1010, 1049, 1050, 1051}},
        WaitRow{"JumpPastTarget", 50.0f, {1000, 5000}},
        WaitRow{"NegativeStart", 10.0f, {-20, -15, -10, -9}},
        WaitRow{"CrossingZeroFromBelow", 30.0f, {-20, -1, 0, 10, 11}},
        // 2147483000 + 1000 lies beyond the wrap: the target becomes -2147483296.
        WaitRow{"ThroughTheWrap",
                1000.0f,
                {2147483000, 2147483500, 2147483647, kMin, -2147483297, -2147483296, -2147483295}},
        // Readings above the original target before the wrap must not end the wait.
        WaitRow{"IgnoresHighReadingsBeforeWrap",
                1000.0f,
                {2147483000, 2147483646, 2147483647, 2147483647, kMin + 5, -2147483295}},
        // A target of exactly 2147483647 ends once the counter has wrapped.
        WaitRow{"TargetExactlyLargest", 647.0f, {2147483000, 2147483646, 2147483647, kMin, kMin}},
        WaitRow{"TargetExactlyLargestJumpsOver", 647.0f, {2147483000, kMin + 100, kMin + 200}},
        // A target just short of the largest value is reached without a wrap.
        WaitRow{"TargetJustBelowLargest", 646.0f, {2147483000, 2147483646, 2147483647}}),
    testing_support::RowName());

// The wrap case with a counter that simply counts, as a real one does.
TEST(WaitCounting, ThroughTheWrapEndsWhereAnUnbrokenCountPasses2147484000) {
  FakeTickClock clock({2147483000});
  clock.step = 1;
  int pumps = 0;
  WaitTicks(1000.0f, clock, [&] { ++pumps; });
  // Readings 2147483001 ... 2147483647, then -2147483648 ... -2147483295 (= 2147484001 unbroken).
  EXPECT_EQ(clock.reads, 1 + 1001);
  EXPECT_EQ(pumps, 1001);
}

TEST(WaitCounting, PumpedEventsRunWhileWaiting) {
  FakeTickClock clock({0});
  clock.step = 0;
  int pumps = 0;
  // The counter stands still until the pumped events move it on, as a slow handler would.
  WaitTicks(5.0f, clock, [&] {
    if (++pumps == 3) clock.step = 10;
  });
  EXPECT_EQ(pumps, 3);
}

}  // namespace
