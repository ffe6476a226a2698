// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinceboot/sinceboot_logic.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

#include "common/testing/fake_platform.h"
#include "common/testing/row_name.h"

namespace sinceboot {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// The counter as the program reads it: milliseconds since start, cut to 32 bits, read signed.
int32_t Reading(uint64_t milliseconds) {
  // The step through uint32_t drops the upper bits, and the signed cast then turns the upper half
  // of the range negative: 4294967296 + 1500 gives 1500, and 2147483648 gives -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(milliseconds));
}

// The seconds are kept as text because the tests compare the exact form of the figure, including
// the absence of trailing zeros.
struct TickRow {
  const char* name;
  uint64_t milliseconds;
  const char* seconds;
};

// The later rows sit on the edges of the 32-bit reading: 2147483647 is the largest positive value,
// one more turns negative, and 4294967296 wraps to 0.
const TickRow kRows[] = {
    {"JustStarted", 0, "0"},
    {"OneMillisecond", 1, "0.001"},
    {"Tenth", 100, "0.1"},
    {"OneSecond", 1000, "1"},
    {"AndAHalf", 1500, "1.5"},
    {"OverAnHour", 3723456, "3723.456"},
    {"LastPositiveReading", 2147483647, "2147483.647"},
    {"SignedReadingTurnsNegative", 2147483648ull, "-2147483.648"},
    {"CounterStartsAgain", 4294967296ull, "0"},
    {"AfterTheRestart", 4294967296ull + 1500, "1.5"},
};

class SincebootReport : public testing::TestWithParam<TickRow> {};

TEST_P(SincebootReport, ShowsTheSecondsInPlainForm) {
  const TickRow& row = GetParam();
  FakeDesktop desktop;
  FakeTickClock clock({Reading(row.milliseconds)});
  SincebootLogic sinceboot(desktop, clock);
  sinceboot.ReportSeconds();
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_EQ(desktop.shown[0].kind, FakeDesktop::Shown::Kind::kInfo);
  EXPECT_EQ(desktop.shown[0].icon, platform::Desktop::Icon::kNone);
  EXPECT_EQ(desktop.shown[0].text, QStringLiteral("Windowsを起動してから") +
                                       QString::fromLatin1(row.seconds) +
                                       QStringLiteral(" 秒経過しています。"));
}

INSTANTIATE_TEST_SUITE_P(Table, SincebootReport, testing::ValuesIn(kRows),
                         testing_support::RowName{});

TEST(SincebootLogic, EachPressReadsTheCounterAfresh) {
  FakeDesktop desktop;
  // Two different readings, so a figure kept from the first press would show up in the second
  // message.
  FakeTickClock clock({1000, 2500});
  SincebootLogic sinceboot(desktop, clock);
  sinceboot.ReportSeconds();
  sinceboot.ReportSeconds();
  ASSERT_EQ(desktop.Texts().size(), 2u);
  // The text before the figure and the space after it pin the whole number: neither 11 nor 1.5
  // would match here.
  EXPECT_TRUE(desktop.Texts()[0].contains(QStringLiteral("から1 秒")));
  EXPECT_TRUE(desktop.Texts()[1].contains(QStringLiteral("から2.5 秒")));
  EXPECT_EQ(clock.reads, 2);
}

TEST(SincebootLogic, EndButtonEndsWithoutAMessage) {
  FakeDesktop desktop;
  FakeTickClock clock;
  SincebootLogic sinceboot(desktop, clock);
  sinceboot.EndProgram();
  EXPECT_TRUE(desktop.Ended());
  EXPECT_TRUE(desktop.shown.empty());
  // Ending the program must not touch the counter.
  EXPECT_EQ(clock.reads, 0);
}

// The real counter against the kernel's own uptime.
TEST(SincebootLogic, AgreesWithTheSystemUptime) {
  QFile uptime(QStringLiteral("/proc/uptime"));
  if (!uptime.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no /proc/uptime";
  bool ok = false;
  // The first field of /proc/uptime is the uptime in seconds, with a fraction. Were it missing,
  // value(0) would give an empty string and ok would turn false.
  const double before = uptime.readAll().split(' ').value(0).toDouble(&ok);
  ASSERT_TRUE(ok);

  FakeDesktop desktop;
  platform::SystemTickClock clock;
  SincebootLogic sinceboot(desktop, clock);
  sinceboot.ReportSeconds();
  ASSERT_EQ(desktop.shown.size(), 1u);
  QString figure = desktop.shown[0].text;
  // Stripping the fixed wording leaves only the number. If the wording in SecondsMessage changes,
  // the conversion below fails and the assertion prints what was left over.
  figure.remove(QStringLiteral("Windowsを起動してから"))
      .remove(QStringLiteral(" 秒経過しています。"));
  const double shown = figure.toDouble(&ok);
  ASSERT_TRUE(ok) << figure.toStdString();

  // The same 32-bit signed reading of the uptime, in seconds.
  const double expected = Reading(static_cast<uint64_t>(before * 1000.0)) / 1000.0;
  // The two clocks are read one after the other, so they can't agree exactly. After 2200000
  // seconds of uptime both sides would be near -2094967.296.
  EXPECT_NEAR(shown, expected, 1.0);
}

}  // namespace
}  // namespace sinceboot
