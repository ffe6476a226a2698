// SPDX-License-Identifier: GPL-3.0-or-later
// The built program answers --help and --version on standard output and ends with status 0,
// without opening a window.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

struct Answer {
  int status;
  QString out;
};

Answer RunProgram(const QStringList& arguments) {
  QProcess program;
  // No display at all: a program that tried to open its window would fail instead of answering.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(LAMPMETER_PROGRAM), arguments);
  EXPECT_TRUE(program.waitForFinished(30000));
  return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
          QString::fromUtf8(program.readAllStandardOutput())};
}

TEST(LampmeterGuideTest, HelpPrintsAnEnglishGuideAndEnds) {
  const Answer run = RunProgram({QStringLiteral("--help")});
  EXPECT_EQ(run.status, 0);
  for (const char* words :
       {"lampmeter", "Volume", "Speed", "start", "END", "Read", "Exit", "Address",
        "KEYBOARD_SUBTYPE", "RAVELIO_DLL", "RAVELIO_PORTS", "RAVELIO_BACKEND"}) {
    EXPECT_TRUE(run.out.contains(QLatin1String(words))) << words;
  }
  EXPECT_LE(run.out.count(u'\n'), 40) << "one screen";
}

TEST(LampmeterGuideTest, VersionPrintsTheNameAndVersionAndEnds) {
  const Answer run = RunProgram({QStringLiteral("--version")});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.startsWith(QStringLiteral("lampmeter (ORVALD) "))) << run.out.toStdString();
}

}  // namespace
