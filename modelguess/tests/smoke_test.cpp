// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built modelguess on the offscreen platform with a plugin that reports and closes its
// message box, once for each way of closing it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <ostream>

#include "common/testing/row_name.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// Starts the real executable as a child process and judges it by its standard output and exit
// status. The environment steers the child: it picks the display platform, fixes the subtype and
// loads the plugin, whose report lines share standard output with the program's own text. Each row
// closes the box in another way and expects the same single report, and the separate help test
// expects no report at all.
struct CloseRow {
  const char* name;
  const char* how;
};

class ModelguessRun : public testing::TestWithParam<CloseRow> {};

TEST_P(ModelguessRun, ShowsOneBoxAndEndsWhenItCloses) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // Fixes the answer whatever keyboard the test machine has; 0x0D02 is 3330, which selects the
  // PC9801VX(UX) text expected below.
  env.insert(QStringLiteral("KEYBOARD_SUBTYPE"), QStringLiteral("0x0D02"));
  env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(ORVALD_TEST_PLUGIN_DIR));
  // Must match the key that the plugin's create compares with, or no AutoCloser is made and the
  // box stays open.
  env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("orvaldautoclose"));
  env.insert(QStringLiteral("ORVALD_AUTOCLOSE"), QString::fromLatin1(GetParam().how));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(ORVALD_BIN_DIR "/modelguess"), QStringList());
  ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
  // A box that nobody closes would wait without end, so the wait is bounded. The killed child is
  // waited for as well, so that the QProcess is not destroyed while it still runs.
  if (!program.waitForFinished(30000)) {
    program.kill();
    program.waitForFinished(5000);
    FAIL() << "modelguess did not end after its box was closed";
  }
  // Checked besides the exit code because that code means something only after a normal exit.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  const QStringList lines =
      QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  // QMessageBox::NoIcon is 0, QMessageBox::Ok is 0x400 (1024).
  const QString expected =
      QStringLiteral("dialog\tmodelguess\t機種はPC9801VX(UX)だと思います。\ticon=0\tbuttons=1024");
  // The plugin reports a dialog once even if it needs several polls to close it, so a second line
  // would mean a second dialog or other output. The assertion also guards the index below.
  ASSERT_EQ(lines.size(), 1) << program.readAllStandardError().toStdString();
  EXPECT_EQ(lines[0], expected) << lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, ModelguessRun,
                         testing::Values(CloseRow{"Escape", "escape"}, CloseRow{"Enter", "enter"},
                                         CloseRow{"CloseCommand", "close"}),
                         testing_support::RowName());

// --help answers on standard output and ends at once: no box, whatever the display.
TEST(ModelguessGuide, HelpPrintsTheGuideWithoutABox) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(ORVALD_TEST_PLUGIN_DIR));
  env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("orvaldautoclose"));
  // The plugin is loaded here too, so a box shown by mistake would be closed and leave a dialog
  // line instead of hanging the test.
  env.insert(QStringLiteral("ORVALD_AUTOCLOSE"), QStringLiteral("escape"));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(ORVALD_BIN_DIR "/modelguess"), {QStringLiteral("--help")});
  // Also fails when the program could not be started, so no separate start check is needed.
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitCode(), 0);
  const QString out = QString::fromUtf8(program.readAllStandardOutput());
  EXPECT_TRUE(out.startsWith(u"Usage: modelguess")) << out.toStdString();
  EXPECT_TRUE(out.contains(u"KEYBOARD_SUBTYPE")) << out.toStdString();
  EXPECT_FALSE(out.contains(u"dialog\t")) << "a box was shown";
}

}  // namespace
