// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' main(): what it does before the program's own run, and the run of a window. Each
// run that makes a QApplication happens in a child of its own.
#include "platform/program_main.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <string>

#include "common/testing/child_check.h"
#include "platform/desktop.h"

namespace {

class ProgramMainTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProgramMainTest, HelpIsAnsweredWithoutTheProgramOrAWindowSystem) {
  char name[] = "probe";
  char other[] = "ignored";
  char help[] = "--help";
  char* argv[] = {name, other, help, nullptr};
  bool ran = false;
  testing::internal::CaptureStdout();
  const int status = platform::RunProgram(3, argv, {.name = "probe", .guide = "the guide\n"},
                                          [&](platform::QtDesktop&) {
                                            ran = true;
                                            return 1;
                                          });
  // The guide, then the line on the options that every program's guide ends with.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "the guide\n\nOptions: --help shows this text, --version the version; any other "
            "argument is ignored.\n");
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// A relative path in a named variable means the folder the program started in, even once the
// program has moved elsewhere; absolute, empty and unnamed ones stay as they are.
TEST_F(ProgramMainTest, NamedPathsAreAnchoredBeforeTheRunInASetUpApplication) {
  const std::filesystem::path start =
      std::filesystem::temp_directory_path() / ("program-main-" + std::to_string(getpid()));
  std::filesystem::create_directories(start);
  const auto body = [&] {
    CHILD_CHECK(chdir(start.c_str()) == 0);
    setenv("PROBE_RELATIVE", "lib/x", 1);
    setenv("PROBE_ABSOLUTE", "/opt/x", 1);
    setenv("PROBE_EMPTY", "", 1);
    setenv("PROBE_UNNAMED", "lib/y", 1);
    static constexpr const char* kPaths[] = {"PROBE_RELATIVE", "PROBE_ABSOLUTE", "PROBE_EMPTY"};
    char name[] = "probe";
    char* argv[] = {name, nullptr};
    const int status = platform::RunProgram(
        1, argv, {.name = "probe", .guide = "", .startFolderPaths = kPaths},
        [&](platform::QtDesktop&) {
          CHILD_CHECK(getenv("PROBE_RELATIVE") == (start / "lib/x").string());
          CHILD_CHECK(getenv("PROBE_ABSOLUTE") == std::string("/opt/x"));
          CHILD_CHECK(getenv("PROBE_EMPTY") == std::string());
          CHILD_CHECK(getenv("PROBE_UNNAMED") == std::string("lib/y"));
          CHILD_CHECK(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr);
          CHILD_CHECK(QCoreApplication::applicationName() == QStringLiteral("probe"));
          return 7;
        });
    CHILD_CHECK(status == 7);
  };
  EXPECT_EXIT(InChild(body), testing::ExitedWithCode(0), "");
  std::filesystem::remove_all(start);
}

// Under the C locale (no LANG, no LC_*) the programs' texts still reach the system as UTF-8: the
// character type becomes UTF-8, and nothing else of the locale changes.
TEST_F(ProgramMainTest, TheCLocaleGetsAUtf8CharacterTypeAndNothingElse) {
  const auto body = [] {
    setenv("LC_ALL", "C", 1);
    char name[] = "probe";
    char* argv[] = {name, nullptr};
    const int status =
        platform::RunProgram(1, argv, {.name = "probe", .guide = ""}, [](platform::QtDesktop&) {
          CHILD_CHECK(std::string(nl_langinfo(CODESET)) == "UTF-8");
          CHILD_CHECK(std::string(setlocale(LC_MESSAGES, nullptr)) == "C");
          CHILD_CHECK(std::string(setlocale(LC_NUMERIC, nullptr)) == "C");
          CHILD_CHECK(std::string(getenv("LC_ALL")) == "C");
          const QString name = QStringLiteral("サンプル.wav");
          CHILD_CHECK(QFile::encodeName(name) == name.toUtf8());
          CHILD_CHECK(QFile::decodeName(name.toUtf8()) == name);
          return 3;
        });
    CHILD_CHECK(status == 3);
  };
  EXPECT_EXIT(InChild(body), testing::ExitedWithCode(0), "");
}

// The window is shown before what follows the show, owns the message boxes, and the run ends
// with the status the program ends with.
TEST_F(ProgramMainTest, ShowAndRunShowsTheWindowThatOwnsTheBoxes) {
  const auto body = [] {
    char name[] = "probe";
    char* argv[] = {name, nullptr};
    const int status =
        platform::RunProgram(1, argv, {.name = "probe", .guide = ""}, [](platform::QtDesktop& d) {
          QWidget window;
          QWidget* boxOwner = nullptr;
          const auto afterShown = [&] {
            CHILD_CHECK(window.isVisible());
            QTimer::singleShot(0, [&] {
              QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                CHILD_CHECK(box != nullptr);
                boxOwner = box->parentWidget();
                box->button(QMessageBox::Ok)->click();
              });
              d.Inform(QStringLiteral("owned"));
              QCoreApplication::exit(boxOwner == &window ? 5 : 6);
            });
          };
          return platform::ShowAndRun(d, window, afterShown);
        });
    CHILD_CHECK(status == 5);
  };
  EXPECT_EXIT(InChild(body), testing::ExitedWithCode(0), "");
}

}  // namespace
