// SPDX-License-Identifier: GPL-3.0-or-later
#include "keeper/keeper_logic.h"

#include <gtest/gtest.h>

#include "common/support.h"
#include "common/testing/row_name.h"
#include "keeper/tests/keeper_files.h"
#include "platform/application.h"

namespace keeper {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

using Logic = FrmKeeperLogic;
// Drives the window's logic without a window: each test puts a Keeper.ini in a folder of its own,
// restores from it, ends with a position and a colour text, and compares the file's bytes or the
// next restore. The state that passes from one run to the next is that file, since every run
// builds a new logic object. Typed colours are held to strict rules and refused with a message,
// while stored ones are read leniently so that a start succeeds. Positions are in twips in the
// file and in pixels at the window, 15 twips to a pixel.
constexpr uint32_t kWindowColor = 0x80000005u;

// RunAndEnd and Start share the test's folder, so a Start after a RunAndEnd reads what that run
// saved. RunAndEnd writes the file; Start only restores.
class KeeperLogic : public KeeperFolder {
 protected:
  // One run of the program: restore, then END with the window where it was put and the given
  // Text1. Returns what the run showed.
  Logic::Restored RunAndEnd(const QString& text1) {
    // A desktop of its own for each run keeps its ended state and its messages out of the
    // fixture's desktop; only the folder is shared.
    FakeDesktop run;
    run.programFolder = desktop.programFolder;
    Logic logic(run);
    const Logic::Restored shown = logic.Restore();
    // Passing back the restored corner means "not moved", so the stored twips survive: 1000 twips
    // show at pixel 67, and 67 * 15 would give 1005.
    EXPECT_TRUE(logic.SaveAndEnd(shown.outerPx, text1));
    EXPECT_TRUE(run.Ended());
    return shown;
  }
  Logic::Restored Start() {
    Logic logic(desktop);
    return logic.Restore();
  }
};

// 1000 twips are 66.67 pixels, which round to 67. The last check matters because a restore must
// not create the file merely by reading its defaults.
TEST_F(KeeperLogic, FirstStartWithoutAFileShowsTheDefaultsAndCreatesNothing) {
  const Logic::Restored r = Start();
  EXPECT_EQ(ProfilePath, IniPath());
  EXPECT_EQ(r.leftTwips, 1000);
  EXPECT_EQ(r.topTwips, 1000);
  EXPECT_EQ(r.outerPx, QPoint(platform::Px(1000), platform::Px(1000)));
  EXPECT_EQ(r.label1, "???");
  EXPECT_EQ(r.background, 0u) << "black";
  EXPECT_EQ(r.text1, "0");
  EXPECT_FALSE(IniExists());
}

TEST_F(KeeperLogic, EndAtOnceWritesTheFourEntriesAsThePlatformWould) {
  RunAndEnd(QStringLiteral("0"));
  // A number that is not negative is written with a blank in the place of its sign, hence " 1000".
  // The colour is written as hex without such a blank.
  EXPECT_EQ(IniBytes(), SavedFile(" 1000", " 1000", "&H0"));

  const Logic::Restored next = Start();
  EXPECT_EQ(next.label1, QStringLiteral("iniﾌｧｲﾙのSample"));
  EXPECT_EQ(next.leftTwips, 1000);
  EXPECT_EQ(next.topTwips, 1000);
  EXPECT_EQ(next.text1, "0");
}

// One round trip: typed goes into Text1, stored is the exact text in the file, and the last two
// are what the next start makes of it. The stored text and the shown text differ in base, so 255
// goes out as &HFF and comes back as 255.
struct ColorCase {
  const char* name;
  const char16_t* typed;
  const char* stored;
  const char16_t* shownNext;
  uint32_t backgroundNext;
};

class KeeperColor : public KeeperLogic, public testing::WithParamInterface<ColorCase> {};

TEST_P(KeeperColor, TypedColourIsStoredInHexAndRestoredAtTheNextStart) {
  const ColorCase& c = GetParam();
  // Ends one run and checks the bytes before the next start, so a fault in writing is told apart
  // from one in reading.
  RunAndEnd(QString::fromUtf16(c.typed));
  EXPECT_EQ(IniBytes(), SavedFile(" 1000", " 1000", c.stored));
  const Logic::Restored next = Start();
  EXPECT_EQ(next.text1, QString::fromUtf16(c.shownNext));
  EXPECT_EQ(next.background, c.backgroundNext);
}

// Halves go to the even neighbour: 12.5 gives 12 (&HC) and 13.5 gives 14 (&HE). Negative values
// are stored as their 32-bit pattern, so -1 becomes &HFFFFFFFF and -2147483643 becomes &H80000005.
// The rounding comes before the range check, which is why -2147483648.5 is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Typed, KeeperColor,
    testing::Values(
        ColorCase{"Red", u"255", "&HFF", u"255", 255},
        ColorCase{"Teal32Bit", u"32896", "&H8080", u"32896", 32896},
        ColorCase{"Blue", u"16711680", "&HFF0000", u"16711680", 16711680},
        ColorCase{"White", u"16777215", "&HFFFFFF", u"16777215", 16777215},
        ColorCase{"BlanksAround", u"  7 ", "&H7", u"7", 7},
        ColorCase{"HalfToEvenDown", u"12.5", "&HC", u"12", 12},
        ColorCase{"HalfToEvenUp", u"13.5", "&HE", u"14", 14},
        // Numbers that fit 32 bits but are no colours are kept; the next start shows
        // them on the system window colour.
        ColorCase{"MinusOne", u"-1", "&HFFFFFFFF", u"-1", kWindowColor},
        ColorCase{"AboveWhite", u"16777216", "&H1000000", u"16777216", kWindowColor},
        ColorCase{"LowestRoundsIn", u"-2147483648.5", "&H80000000", u"-2147483648", kWindowColor},
        ColorCase{"Highest", u"2147483647.4", "&H7FFFFFFF", u"2147483647", kWindowColor},
        ColorCase{"SystemWindowColour", u"-2147483643", "&H80000005", u"-2147483643", kWindowColor},
        ColorCase{"SystemTextColour", u"-2147483640", "&H80000008", u"-2147483640", 0x80000008u}),
    testing_support::RowName{});

// outOfRange picks the expected message: false for text that is no plain number, true for a number
// that does not fit 32 bits after rounding.
struct RefusedCase {
  const char* name;
  const char16_t* typed;
  bool outOfRange;
};

class KeeperRefused : public KeeperLogic, public testing::WithParamInterface<RefusedCase> {};

// Guards against saving, or ending, with a colour that cannot be read or held.
TEST_P(KeeperRefused, BadText1IsRefusedWithAMessageAndWritesNothing) {
  const RefusedCase& c = GetParam();
  const std::string before = std::string("; kept\r\n[FORM]\r\nFrmKeeperLeft=1500\r\n");
  // The file exists beforehand with a comment and only one of the four entries, so a partial save
  // would show up as a change in its bytes.
  WriteIni(before);
  Logic logic(desktop);
  const Logic::Restored r = logic.Restore();
  EXPECT_FALSE(logic.SaveAndEnd(r.outerPx, QString::fromUtf16(c.typed)));
  EXPECT_FALSE(desktop.Ended());
  // ASSERT rather than EXPECT, because the next checks index shown[0] and would read past the end
  // if no message came.
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_EQ(desktop.shown[0].kind, FakeDesktop::Shown::Kind::kInfo);
  EXPECT_EQ(desktop.shown[0].icon, platform::Desktop::Icon::kExclamation);
  EXPECT_EQ(desktop.shown[0].text,
            c.outOfRange ? Logic::OutOfRangeMessage() : Logic::NotANumberMessage());
  EXPECT_EQ(IniBytes(), before);

  // The user mends the text and END goes through.
  EXPECT_TRUE(logic.SaveAndEnd(r.outerPx, QStringLiteral("255")));
  EXPECT_TRUE(desktop.Ended());
}

// 2147483647.5 rounds to the even 2147483648, one past the top, while 2147483647.4 is accepted in
// the table above. An exponent makes the text no number at all: 1e10 gets the other message than
// 10000000000, though both mean the same amount.
INSTANTIATE_TEST_SUITE_P(
    Typed, KeeperRefused,
    testing::Values(RefusedCase{"Letters", u"red", false}, RefusedCase{"Empty", u"", false},
                    RefusedCase{"Blanks", u"   ", false},
                    RefusedCase{"NumberThenLetters", u"12abc", false},
                    RefusedCase{"Hex", u"&HFF", false}, RefusedCase{"TwoNumbers", u"1 2", false},
                    RefusedCase{"Exponent", u"1e10", false},
                    RefusedCase{"TenDigits", u"10000000000", true},
                    RefusedCase{"HalfRoundsPastTheTop", u"2147483647.5", true},
                    RefusedCase{"JustPastTheTop", u"2147483648", true},
                    RefusedCase{"JustBelowTheBottom", u"-2147483649", true},
                    RefusedCase{"ManyDigits", u"99999999999999999999999999999999999999", true}),
    testing_support::RowName{});

struct StoredCase {
  const char* name;
  const char* stored;  // the colour line's value, as bytes in the file
  const char16_t* shown;
  uint32_t background;
};

// The stored value may come from a hand edit, so unlike typed text it is never refused: what
// cannot be read counts as 0, and what is no colour gets the system window colour.
class KeeperStored : public KeeperLogic, public testing::WithParamInterface<StoredCase> {};

TEST_P(KeeperStored, StoredColourOpensTheWindowSoundly) {
  const StoredCase& c = GetParam();
  // Only the colour line is written; the position and the sample text fall back to their defaults.
  WriteIni("[System]\r\n" + kColorKeyAnsi + "=" + c.stored + "\r\n");
  const Logic::Restored r = Start();
  EXPECT_EQ(r.text1, QString::fromUtf16(c.shown));
  EXPECT_EQ(r.background, c.background);
}

// Reading stops at the first character that does not fit, so &HFFzz gives 255 and blue gives 0.
// &H8080 must come out as 32896 and not as the signed 16-bit -32640. Values past 32 bits still
// appear in full in the text box, &H123456789 as 4886718345, though only the background falls
// back.
INSTANTIATE_TEST_SUITE_P(
    Stored, KeeperStored,
    testing::Values(StoredCase{"Hex16BitReadAs32", "&H8080", u"32896", 32896},
                    StoredCase{"HexFFFF", "&HFFFF", u"65535", 65535},
                    StoredCase{"Decimal", "255", u"255", 255},
                    StoredCase{"Blanks", "  &HFF  ", u"255", 255},
                    StoredCase{"Quoted", "\"&HFF\"", u"255", 255},
                    StoredCase{"Fraction", "1.5", u"2", 2},
                    StoredCase{"HexThenJunk", "&HFFzz", u"255", 255},
                    StoredCase{"Empty", "", u"0", 0}, StoredCase{"Letters", "blue", u"0", 0},
                    StoredCase{"SystemWindow", "&H80000005", u"-2147483643", 0x80000005u},
                    StoredCase{"SystemText", "&H80000008", u"-2147483640", 0x80000008u},
                    StoredCase{"MinusOneHex", "&HFFFFFFFF", u"-1", kWindowColor},
                    StoredCase{"Negative", "-5", u"-5", kWindowColor},
                    StoredCase{"AboveWhite", "&H1000000", u"16777216", kWindowColor},
                    StoredCase{"DecimalPast32Bit", "99999999999", u"99999999999", kWindowColor},
                    StoredCase{"HexPast32Bit", "&H123456789", u"4886718345", kWindowColor}),
    testing_support::RowName{});

TEST_F(KeeperLogic, HandEditedSampleTextIsShownAndThenReplaced) {
  WriteIni("[Text]\r\n" + kTextKeyAnsi + "=\x8e\xe8\x8f\x91\x82\xab\r\n");  // 手書き
  // The returned label was read before END wrote, so it still shows the hand-edited text; only the
  // following Start sees the replacement.
  EXPECT_EQ(RunAndEnd(QStringLiteral("0")).label1, QStringLiteral("手書き"));
  EXPECT_EQ(Start().label1, QStringLiteral("iniﾌｧｲﾙのSample"));
  // An existing section keeps its place and has its value replaced there, while the missing ones
  // are appended in the order of the writes. That is why [Text] comes first here, unlike in
  // SavedFile.
  EXPECT_EQ(IniBytes(), "[Text]\r\n" + kTextKeyAnsi + "=" + kSampleAnsi +
                            "\r\n\r\n[FORM]\r\nFrmKeeperLeft= 1000\r\nFrmKeeperTop= 1000\r\n"
                            "\r\n[System]\r\n" +
                            kColorKeyAnsi + "=&H0\r\n");
}

// Guards against a save that locks its user out: a Keeper.ini of 4 MiB (or one byte less) was
// read, END made it larger than the 4 MiB a read takes, and the next start showed "???". The save
// now fails, leaves the file as it was and says so; the next start reads it as before.
TEST_F(KeeperLogic, ASaveThatWouldPassTheLargestSizeLeavesTheFileReadable) {
  for (const size_t size : {size_t{(4 << 20) - 1}, size_t{4 << 20}}) {
    std::string file = "[Text]\r\n" + kTextKeyAnsi + "=\x8e\xe8\x8f\x91\x82\xab\r\n; ";  // 手書き
    file.resize(size - 2, '-');
    file += "\r\n";
    WriteIni(file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunAndEnd(QStringLiteral("255")).label1, QStringLiteral("手書き")) << size;
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(IniBytes() == file) << size << ": the file changed";
    // Said once per file and process: at the first of the two saves.
    if (size < (4 << 20)) {
      EXPECT_NE(told.find(QFile::encodeName(IniPath()).toStdString()), std::string::npos) << told;
    }
    EXPECT_EQ(Start().label1, QStringLiteral("手書き")) << size;
  }
}

// Guards against a save kept in part: a file a few bytes under 4 MiB took the two positions, which
// grew by four bytes each, and refused the colour and the sample text that would have passed the
// limit, so the next start found the new position beside the old colour. The file stays as it
// was, and standard error says why.
TEST_F(KeeperLogic, ASaveWhoseLaterWritesWouldPassTheLargestSizeWritesNothing) {
  std::string file = "[FORM]\r\nFrmKeeperLeft=1\r\nFrmKeeperTop=1\r\n; ";
  file.resize((4 << 20) - 10, '-');
  file += "\r\n";
  WriteIni(file);
  testing::internal::CaptureStderr();
  Logic logic(desktop);
  const Logic::Restored r = logic.Restore();
  EXPECT_TRUE(logic.SaveAndEnd(r.outerPx + QPoint(0, 1), QStringLiteral("255")));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(desktop.Ended());
  EXPECT_TRUE(IniBytes() == file) << "saved in part, now " << IniBytes().size() << " bytes";
  EXPECT_NE(told.find(QFile::encodeName(IniPath()).toStdString() + ": the write would make it "),
            std::string::npos)
      << told;
  EXPECT_EQ(Start().topTwips, 1);
}

TEST_F(KeeperLogic, PositionsPartlyOffTheScreenComeBackUncorrected) {
  WriteIni("[FORM]\r\nFrmKeeperLeft=-3000\r\nFrmKeeperTop= 45000\r\n");
  const Logic::Restored r = RunAndEnd(QStringLiteral("0"));
  EXPECT_EQ(r.outerPx, QPoint(-200, 3000));
  // The first 50 bytes are exactly the [FORM] header and its two entries, 8 + 21 + 21, so the
  // sections added after them do not matter here.
  EXPECT_EQ(IniBytes().substr(0, 50), "[FORM]\r\nFrmKeeperLeft=-3000\r\nFrmKeeperTop= 45000\r\n");

  // Moved further off: the new outer corner is written in twips and read back as such.
  Logic logic(desktop);
  logic.Restore();
  // -77 * 15 = -1155 and 2001 * 15 = 30015, both whole pixels, so the way back gives the same
  // corner.
  ASSERT_TRUE(logic.SaveAndEnd(QPoint(-77, 2001), QStringLiteral("0")));
  const Logic::Restored moved = Start();
  EXPECT_EQ(moved.leftTwips, -1155);
  EXPECT_EQ(moved.topTwips, 30015);
  EXPECT_EQ(moved.outerPx, QPoint(-77, 2001));
}

// Each edge is judged by itself. 1001 twips show at pixel 67; writing that pixel back would give
// 1005, so the window would creep by a few twips at every END.
TEST_F(KeeperLogic, UnmovedEdgesKeepTheirTwipsThatArePixelFractions) {
  WriteIni("[FORM]\r\nFrmKeeperLeft=1001\r\nFrmKeeperTop=-1003\r\n");
  Logic logic(desktop);
  const Logic::Restored r = logic.Restore();
  // Only the top edge moves, by one pixel: -1003 twips show at -67, and the new edge -66 is stored
  // as -990.
  ASSERT_TRUE(logic.SaveAndEnd(QPoint(r.outerPx.x(), r.outerPx.y() + 1), QStringLiteral("0")));
  const Logic::Restored next = Start();
  EXPECT_EQ(next.leftTwips, 1001) << "not moved: stays as stored";
  EXPECT_EQ(next.topTwips, platform::Twips(r.outerPx.y() + 1)) << "moved: the new pixel edge";
}

TEST_F(KeeperLogic, ProgramInTheRootFolderUsesADoubledSeparator) {
  desktop.programFolder = QStringLiteral("/");
  // Start only reads, so this test leaves the root folder alone; ending the run would write there.
  Start();
  EXPECT_EQ(ProfilePath, "//Keeper.ini");
}

// The start must not fail whatever the file holds; positions beyond what a window system can
// place are held to it.
TEST_F(KeeperLogic, AnyFileContentStartsTheWindow) {
  const std::string longValue(5000, 'x');
  // The first entry needs its explicit length, because a string built from the bare literal would
  // end at the leading zero byte. The others cover twips far beyond any screen, numbers with too
  // many digits, a line without "=" and text cut inside a character.
  const std::string files[] = {
      std::string("\x00\xff\x81\r\n[\r\n=\r\n[[FORM]]]\r\n", 16),
      "[FORM]\r\nFrmKeeperLeft=2147483647\r\nFrmKeeperTop=-2147483648\r\n",
      "[FORM]\r\nFrmKeeperLeft=99999999999999\r\nFrmKeeperTop=--5\r\n",
      "[System]\r\n" + kColorKeyAnsi + "=&H" + std::string(300, 'F') + "\r\n",
      "[System]\r\n" + kColorKeyAnsi + "=" + std::string(400, '9') + "\r\n",
      "[Text]\r\n" + kTextKeyAnsi + "=" + longValue + "\r\n[System\r\n" + kColorKeyAnsi,
      "[Text]\r\n" + kTextKeyAnsi + "=\x82\r\n",  // a lead byte without its trail byte
  };
  for (const std::string& file : files) {
    // The trace names the failing content; it is cut to 40 bytes to keep the long entries
    // readable.
    SCOPED_TRACE(testing::PrintToString(file.substr(0, 40)));
    WriteIni(file);
    const Logic::Restored r = Start();
    // The bounds are those of a signed 16-bit pixel position, to which the restored corner is
    // held.
    EXPECT_GE(r.outerPx.x(), -32768);
    EXPECT_LE(r.outerPx.x(), 32767);
    EXPECT_GE(r.outerPx.y(), -32768);
    EXPECT_LE(r.outerPx.y(), 32767);
    // The 5000-character value is longer than this limit, so the label has to come back shortened.
    EXPECT_LE(r.label1.size(), 2599);
    EXPECT_FALSE(r.text1.isEmpty());
  }
}

TEST(FrmKeeperLogicPlacement, PixelsForTwipsRoundsAndHoldsToSixteenBits) {
  EXPECT_EQ(Logic::PixelsForTwips(1000), 67);
  EXPECT_EQ(Logic::PixelsForTwips(-3000), -200);
  EXPECT_EQ(Logic::PixelsForTwips(2147483647), 32767);
  // Written as a subtraction because 2147483648 does not fit an int, so its negated literal would
  // have a wider type.
  EXPECT_EQ(Logic::PixelsForTwips(-2147483647 - 1), -32768);
}

}  // namespace
}  // namespace keeper
