#include "portprobe/portprobe_logic.h"

#include <gtest/gtest.h>

#include "common/testing/fake_platform.h"
#include "common/testing/fake_ports.h"

namespace {

constexpr int16_t k1D0 = 0x1D0;
constexpr int16_t k40 = 0x40;

// The fakes come first: the logic holds references to them, and ScriptedPorts checks at its end.
struct Probe {
  ScriptedPorts ports;
  FakeDesktop desktop;
  FakeTickClock clock;
  DioDemoLogic logic{ports, desktop, clock};
  Probe() { logic.Load(); }
};

TEST(DioDemoLogic, StartsWithTheStoredTextsOnTheFirstAddressAndTouchesNoPort) {
  Probe p;  // any port call would fail the unscripted ScriptedPorts
  EXPECT_EQ(p.logic.text2[0], "10");
  EXPECT_EQ(p.logic.text2[1], "20");
  EXPECT_EQ(p.logic.text1, "Text1");
  EXPECT_EQ(p.logic.CheckedItem(), 0);
  EXPECT_EQ(p.logic.PortAddress(), k1D0);
  EXPECT_EQ(p.clock.reads, 0);
  EXPECT_TRUE(p.desktop.shown.empty());
}

TEST(DioDemoLogic, AddressChoiceMovesTheCheckAndTheAddress) {
  Probe p;
  const int16_t expected[] = {0x1D0, 0x2D0, 0x40, 0x378};
  for (int i : {3, 1, 2, 0}) {
    p.logic.ChooseAddress(i);
    EXPECT_EQ(p.logic.CheckedItem(), i);
    EXPECT_EQ(p.logic.PortAddress(), expected[i]);
  }
}

TEST(DioDemoLogic, OutAsksAboutTheChosenAddressInHex) {
  Probe p;
  p.desktop.answers = {false, false};
  p.logic.Select(DioDemoLogic::kWrite);
  p.logic.ChooseAddress(2);
  p.logic.Select(DioDemoLogic::kWrite);
  ASSERT_EQ(p.desktop.shown.size(), 2u);
  EXPECT_EQ(p.desktop.shown[0].kind, FakeDesktop::Shown::Question);
  EXPECT_EQ(p.desktop.shown[0].text,
            QStringLiteral("IOﾎﾟｰﾄｱﾄﾞﾚｽは 0x1D0です。間違いはありませんか。"
                           "ﾎﾟｰﾄに出力してよろしいですか？"));
  EXPECT_EQ(p.desktop.shown[1].text, QStringLiteral("IOﾎﾟｰﾄｱﾄﾞﾚｽは 0x40です。間違いはありませんか。"
                                                    "ﾎﾟｰﾄに出力してよろしいですか？"));
  EXPECT_EQ(DioDemoLogic::WriteQuestion(0x378),
            QStringLiteral("IOﾎﾟｰﾄｱﾄﾞﾚｽは 0x378です。間違いはありませんか。"
                           "ﾎﾟｰﾄに出力してよろしいですか？"));
}

TEST(DioDemoLogic, OutAnsweredNoWritesNothingAndShowsZero) {
  Probe p;
  p.logic.text2[0] = QStringLiteral("AB");
  p.logic.text2[1] = QStringLiteral("77");
  p.desktop.answers = {false};
  p.logic.Select(DioDemoLogic::kWrite);
  EXPECT_EQ(p.logic.text1, "0");
  EXPECT_EQ(p.logic.text2[0], "AB");
  EXPECT_EQ(p.logic.text2[1], "77");
  EXPECT_EQ(p.clock.reads, 0);
}

struct WriteCase {
  const char* name;
  const char16_t* text;
  int16_t written;
};

class DioDemoWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(DioDemoWrite, WritesTheHeldValueTenThousandTimesToTheChosenPort) {
  const WriteCase& c = GetParam();
  Probe p;
  p.logic.ChooseAddress(2);
  p.ports.ExpectWrite(k40, c.written, DioDemoLogic::kAccesses);
  p.logic.text2[1] = QString::fromUtf16(c.text);
  p.desktop.answers = {true};
  p.logic.Select(DioDemoLogic::kWrite);
  p.ports.VerifyDone();
  EXPECT_EQ(p.logic.text2[1], QString::fromUtf16(c.text)) << "the typed text stays as typed";
  EXPECT_EQ(p.logic.text2[0], "10");
}

INSTANTIATE_TEST_SUITE_P(
    Values, DioDemoWrite,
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
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(DioDemoLogic, InpShowsTheLastByteReadInUpperCaseHex) {
  struct {
    int item;
    int16_t port;
    int16_t others;
    int16_t last;
    const char* shown;
  } const cases[] = {{0, k1D0, 255, 255, "FF"}, {3, 0x378, 200, 5, "5"}, {2, k40, 9, 0, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Probe p;
    p.logic.ChooseAddress(c.item);
    p.ports.ExpectRead(c.port, c.others, DioDemoLogic::kAccesses - 1).ExpectRead(c.port, c.last);
    p.logic.Select(DioDemoLogic::kRead);
    p.ports.VerifyDone();
    EXPECT_EQ(p.logic.text2[0], c.shown);
    EXPECT_EQ(p.logic.text2[1], "20");
  }
}

struct TimeCase {
  const char* name;
  int32_t t0;
  int32_t t1;
  const char* shown;
};

class DioDemoTime : public testing::TestWithParam<TimeCase> {};

// Both actions read the counter exactly twice, around the loop, and pump no events.
TEST_P(DioDemoTime, BothActionsShowTheTenThousandthOfTheTicks) {
  const TimeCase& c = GetParam();
  {
    ScriptedPorts ports;
    FakeDesktop desktop;
    FakeTickClock clock({c.t0, c.t1});
    DioDemoLogic logic(ports, desktop, clock);
    logic.Load();
    ports.ExpectRead(k1D0, 1, DioDemoLogic::kAccesses);
    logic.Select(DioDemoLogic::kRead);
    EXPECT_EQ(logic.text1, c.shown) << "INP";
    EXPECT_EQ(clock.reads, 2);
    EXPECT_EQ(desktop.pumps, 0);
  }
  {
    ScriptedPorts ports;
    FakeDesktop desktop;
    desktop.answers = {true};
    FakeTickClock clock({c.t0, c.t1});
    DioDemoLogic logic(ports, desktop, clock);
    logic.Load();
    ports.ExpectWrite(k1D0, 20, DioDemoLogic::kAccesses);
    logic.Select(DioDemoLogic::kWrite);
    EXPECT_EQ(logic.text1, c.shown) << "OUT";
    EXPECT_EQ(clock.reads, 2);
    EXPECT_EQ(desktop.pumps, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, DioDemoTime,
    testing::Values(TimeCase{"Ms156", 5000, 5156, "15.6 uS"}, TimeCase{"Ms20", 5000, 5020, "2 uS"},
                    TimeCase{"Ms0", 5000, 5000, "0 uS"},
                    // No correction for the wrap: 100 ms across it shows as a large negative time.
                    TimeCase{"AcrossTheWrap", 2147483600, -2147483596, "-429496719.6 uS"},
                    TimeCase{"NegativeReadings", -2000, -1844, "15.6 uS"}),
    [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

TEST(DioDemoLogic, EndEndsTheProgram) {
  Probe p;
  p.logic.End();
  EXPECT_TRUE(p.desktop.Ended());
}

}  // namespace
