// SPDX-License-Identifier: GPL-3.0-or-later
// The built program answers --help and --version on standard output and ends without a window.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include "common/testing/row_name.h"

namespace {

// Runs the built program once for each row, with the row's arguments and an environment that has
// no display, then checks that it ended normally with code 0 and that its output holds the
// expected texts.
struct GuideCase {
  const char* name;
  QStringList arguments;
  QStringList expected;  // texts the output holds
};

class GuideTest : public testing::TestWithParam<GuideCase> {};

TEST_P(GuideTest, PrintsAndEnds) {
  const GuideCase& c = GetParam();
  QProcess program;
  // No display at all: the answer comes before any window system is asked for.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  // With xcb forced and no display to reach, creating a QApplication aborts the program, so an
  // answer that came after it would fail the exit checks below.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(ORVALD_BIN_DIR "/lampboard"), c.arguments);
  // This is also false when the program could not be started. Stopping here keeps the exit code
  // from being read off a process that never ran or still runs.
  ASSERT_TRUE(program.waitForFinished(20000)) << "lampboard did not end";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  const QString out = QString::fromUtf8(program.readAllStandardOutput());
  for (const QString& text : c.expected) {
    EXPECT_TRUE(out.contains(text)) << "missing " << text.toStdString() << " in\n"
                                    << out.toStdString();
  }
  // 24 line ends pass, 25 fail.
  EXPECT_LE(out.count(QLatin1Char('\n')), 24) << "more than a screen";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, GuideTest,
    testing::Values(GuideCase{"Help",
                              {"--help"},
                              {"LAMPBOARD", "start", "ｱﾄﾞﾚｽ(A) Address", "押すたびに切替(L)",
                               "RAVELIO_PORTS", "lampboard.ini"}},
                    GuideCase{"Version", {"--version"}, {"lampboard (ORVALD) " ORVALD_VERSION}},
                    GuideCase{
                        "HelpAfterAnIgnoredArgument", {"-x", "--help"}, {"Usage: lampboard"}}),
    testing_support::RowName());

}  // namespace
