// SPDX-License-Identifier: GPL-3.0-or-later
#include "portprobe/portprobe_logic.h"

#include <gtest/gtest.h>

#include "common/testing/fake_platform.h"
#include "common/testing/fake_ports.h"
#include "common/testing/row_name.h"

namespace portprobe {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

constexpr int16_t k1D0 = 0x1D0;
constexpr int16_t k40 = 0x40;

// Holds the texts in an array indexed by the Box value, so the three entries must stay in the
// enum's order: byte read, value to write, access time. The starting texts differ from what Load
// writes, which shows which boxes it sets.
struct FakeBoxes final : DIODemoBoxes {
  QString Text(Box box) const override { return texts[static_cast<size_t>(box)]; }
  void SetText(Box box, const QString& text) override { texts[static_cast<size_t>(box)] = text; }
  std::array<QString, 3> texts = {QStringLiteral("Text2"), QStringLiteral("Text2"),
                                  QStringLiteral("Text1")};
};

// The fakes come first: the logic holds references to them, and ScriptedPorts checks at its end.
struct Probe {
  // The body runs after all members are built, so Load finds its boxes ready; each test thus
  // starts from "10", "20" and address 0. Tick readings are passed only by tests that check the
  // time.
  explicit Probe(std::vector<int32_t> ticks = {}) : clock(std::move(ticks)) { logic.Load(); }
  const QString& Shown(DIODemoBoxes::Box box) const {
    return boxes.texts[static_cast<size_t>(box)];
  }

  FakeBoxes boxes;
  ScriptedPorts ports;
  FakeDesktop desktop;
  FakeTickClock clock;
  DIODemoLogic logic{boxes, ports, desktop, clock};
};

TEST(DIODemoLogic, StartsWithTheStoredTextsOnTheFirstAddressAndTouchesNoPort) {
  Probe p;  // any port call would fail the unscripted ScriptedPorts
  EXPECT_EQ(p.Shown(DIODemoBoxes::Box::kByteRead), "10");
  EXPECT_EQ(p.Shown(DIODemoBoxes::Box::kValueToWrite), "20");
  EXPECT_EQ(p.Shown(DIODemoBoxes::Box::kAccessTime), "Text1");
  EXPECT_EQ(p.logic.CheckedItem(), 0);
  EXPECT_EQ(p.logic.PortAddress(), k1D0);
  // Loading must not read the clock either: both readings belong to an action.
  EXPECT_EQ(p.clock.reads, 0);
  EXPECT_TRUE(p.desktop.shown.empty());
}

TEST(DIODemoLogic, AddressChoiceMovesTheCheckAndTheAddress) {
  Probe p;
  const int16_t expected[] = {0x1D0, 0x2D0, 0x40, 0x378};
  // Load has already chosen item 0, so the order starts at 3 and ends at 0 to make every step a
  // real change.
  for (int i : {3, 1, 2, 0}) {
    p.logic.ChooseAddress(i);
    EXPECT_EQ(p.logic.CheckedItem(), i);
    EXPECT_EQ(p.logic.PortAddress(), expected[i]);
  }
}

TEST(DIODemoLogic, OutAsksAboutTheChosenAddressInHex) {
  Probe p;
  // One refusal for each WritePort call; a No is enough, since only the question's text is under
  // test and no write is then expected.
  p.desktop.answers = {false, false};
  p.logic.WritePort();
  p.logic.ChooseAddress(2);
  p.logic.WritePort();
  ASSERT_EQ(p.desktop.shown.size(), 2u);
  EXPECT_EQ(p.desktop.shown[0].kind, FakeDesktop::Shown::Kind::kQuestion);
  EXPECT_EQ(p.desktop.shown[0].text,
            QStringLiteral("IOﾎﾟｰﾄｱﾄﾞﾚｽは 0x1D0です。間違いはありませんか。"
                           "ﾎﾟｰﾄに出力してよろしいですか？"));
  // The address appears without leading zeros, as 0x40 rather than 0x040.
  EXPECT_EQ(p.desktop.shown[1].text, QStringLiteral("IOﾎﾟｰﾄｱﾄﾞﾚｽは 0x40です。間違いはありませんか。"
                                                    "ﾎﾟｰﾄに出力してよろしいですか？"));
  EXPECT_EQ(DIODemoLogic::WriteQuestion(0x378),
            QStringLiteral("IOﾎﾟｰﾄｱﾄﾞﾚｽは 0x378です。間違いはありませんか。"
                           "ﾎﾟｰﾄに出力してよろしいですか？"));
}

TEST(DIODemoLogic, OutAnsweredNoWritesNothingAndShowsZero) {
  Probe p;
  // The two other boxes get texts that differ from Load's, so a refusal that reset them would be
  // noticed.
  p.boxes.SetText(DIODemoBoxes::Box::kByteRead, QStringLiteral("AB"));
  p.boxes.SetText(DIODemoBoxes::Box::kValueToWrite, QStringLiteral("77"));
  p.desktop.answers = {false};
  p.logic.WritePort();
  EXPECT_EQ(p.Shown(DIODemoBoxes::Box::kAccessTime), "0");
  EXPECT_EQ(p.Shown(DIODemoBoxes::Box::kByteRead), "AB");
  EXPECT_EQ(p.Shown(DIODemoBoxes::Box::kValueToWrite), "77");
  // No clock reading shows that the refusal returns before the timed part begins.
  EXPECT_EQ(p.clock.reads, 0);
}

struct WriteCase {
  const char* name;
  const char16_t* text;
  int16_t written;
};

// Each row runs through WritePort as a whole, so the conversion of the text is checked by the byte
// that reaches the port.
class DIODemoWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(DIODemoWrite, WritesTheHeldValueTenThousandTimesToTheChosenPort) {
  const WriteCase& c = GetParam();
  Probe p;
  // Item 2 is port 0x40, not the address chosen at start, so a write that ignored the choice would
  // fail.
  p.logic.ChooseAddress(2);
  p.ports.ExpectWrite(k40, c.written, DIODemoLogic::kAccesses);
  p.boxes.SetText(DIODemoBoxes::Box::kValueToWrite, QString::fromUtf16(c.text));
  p.desktop.answers = {true};
  p.logic.WritePort();
  p.ports.VerifyDone();
  EXPECT_EQ(p.Shown(DIODemoBoxes::Box::kValueToWrite), QString::fromUtf16(c.text))
      << "the typed text stays as typed";
  EXPECT_EQ(p.Shown(DIODemoBoxes::Box::kByteRead), "10");
}

// Halves round to the even neighbour: 12.5 gives 12, 13.5 gives 14. &HFFFF is read as the 16-bit
// value -1 and so ends at 0. 32767.5 rounds to 32768, which no longer fits 16 bits, and its
// positive sign makes it 255; -32769 goes to 0 the same way. Text without a leading number counts
// as 0, while " 42abc" yields the 42 it starts with.
INSTANTIATE_TEST_SUITE_P(
    Values, DIODemoWrite,
    testing::Values(
        WriteCase{"Twenty", u"20", 20}, WriteCase{"AboveByte", u"300", 255},
        WriteCase{"Negative", u"-5", 0}, WriteCase{"Letters", u"abc", 0},
        WriteCase{"Empty", u"", 0}, WriteCase{"HalfDownToEven", u"12.5", 12},
        WriteCase{"HalfUpToEven", u"13.5", 14}, WriteCase{"Hex", u"&H7F", 127},
        WriteCase{"BlankNumberLetters", u" 42abc", 42}, WriteCase{"HexMinusOne", u"&HFFFF", 0},
        WriteCase{"Largest16Bit", u"32767", 255}, WriteCase{"RoundsPast16Bit", u"32767.5", 255},
        WriteCase{"Past16Bit", u"32768", 255}, WriteCase{"Million", u"1000000", 255},
        WriteCase{"MinusMillion", u"-1000000", 0}, WriteCase{"Below16Bit", u"-32769", 0},
        WriteCase{"ManyDigits", u"123456789012345678901234567890", 255}),
    testing_support::RowName{});

struct ReadCase {
  const char* name;
  int item;
  int16_t port;
  int16_t others;  // what the first 9999 reads return
  int16_t last;
  const char* shown;
};

class DIODemoRead : public testing::TestWithParam<ReadCase> {};

TEST_P(DIODemoRead, InpShowsTheLastByteReadInUpperCaseHex) {
  const ReadCase& c = GetParam();
  Probe p;
  p.logic.ChooseAddress(c.item);
  // The script is 9999 reads of one value followed by a single read of another, so showing the
  // first byte or any earlier one would fail.
  p.ports.ExpectRead(c.port, c.others, DIODemoLogic::kAccesses - 1).ExpectRead(c.port, c.last);
  p.logic.ReadPort();
  p.ports.VerifyDone();
  EXPECT_EQ(p.Shown(DIODemoBoxes::Box::kByteRead), c.shown);
  EXPECT_EQ(p.Shown(DIODemoBoxes::Box::kValueToWrite), "20");
}

// Row "Five" reads 200 many times and then 5: the box must show "5", neither "C8" nor a padded
// "05".
INSTANTIATE_TEST_SUITE_P(Bytes, DIODemoRead,
                         testing::Values(ReadCase{"FF", 0, k1D0, 255, 255, "FF"},
                                         ReadCase{"Five", 3, 0x378, 200, 5, "5"},
                                         ReadCase{"Zero", 2, k40, 9, 0, "0"}),
                         testing_support::RowName{});

// The action is a member function pointer, so one table can run the same readings through both
// ReadPort and WritePort.
struct TimeCase {
  const char* name;
  void (DIODemoLogic::*action)();
  int32_t t0;
  int32_t t1;
  const char* shown;
};

class DIODemoTime : public testing::TestWithParam<TimeCase> {};

// Both actions read the counter exactly twice, around the loop.
TEST_P(DIODemoTime, ShowsTheTenThousandthOfTheTicks) {
  const TimeCase& c = GetParam();
  // The fake clock hands out t0 before the loop and t1 after it.
  Probe p({c.t0, c.t1});
  // The ports need a script that fits the action; the write also needs a Yes, and its value 20 is
  // the text Load put in the box.
  if (c.action == &DIODemoLogic::ReadPort) {
    p.ports.ExpectRead(k1D0, 1, DIODemoLogic::kAccesses);
  } else {
    p.desktop.answers = {true};
    p.ports.ExpectWrite(k1D0, 20, DIODemoLogic::kAccesses);
  }
  (p.logic.*c.action)();
  EXPECT_EQ(p.Shown(DIODemoBoxes::Box::kAccessTime), c.shown);
  EXPECT_EQ(p.clock.reads, 2);
}

// Short names that keep the table rows below on one line.
constexpr auto kIn = &DIODemoLogic::ReadPort;
constexpr auto kOut = &DIODemoLogic::WritePort;

// The shown time is (t1 - t0) / 10: 156 ticks give 15.6, and 20 give "2" with no decimal part. In
// the wrap rows the difference is -2147483596 - 2147483600 = -4294967196, hence -429496719.6; an
// int32_t could not hold it. Two negative readings, -2000 and -1844, still lie 156 apart and give
// 15.6.
INSTANTIATE_TEST_SUITE_P(
    Ticks, DIODemoTime,
    testing::Values(TimeCase{"InpMs156", kIn, 5000, 5156, "15.6 uS"},
                    TimeCase{"OutMs156", kOut, 5000, 5156, "15.6 uS"},
                    TimeCase{"InpMs20", kIn, 5000, 5020, "2 uS"},
                    TimeCase{"OutMs20", kOut, 5000, 5020, "2 uS"},
                    TimeCase{"InpMs0", kIn, 5000, 5000, "0 uS"},
                    TimeCase{"OutMs0", kOut, 5000, 5000, "0 uS"},
                    // No correction for the wrap: 100 ms across it shows as a large negative time.
                    TimeCase{"InpAcrossTheWrap", kIn, 2147483600, -2147483596, "-429496719.6 uS"},
                    TimeCase{"OutAcrossTheWrap", kOut, 2147483600, -2147483596, "-429496719.6 uS"},
                    TimeCase{"InpNegativeReadings", kIn, -2000, -1844, "15.6 uS"},
                    TimeCase{"OutNegativeReadings", kOut, -2000, -1844, "15.6 uS"}),
    testing_support::RowName{});

TEST(DIODemoLogic, EndEndsTheProgram) {
  Probe p;
  p.logic.EndProgram();
  EXPECT_TRUE(p.desktop.Ended());
}

}  // namespace
}  // namespace portprobe
