// SPDX-License-Identifier: GPL-3.0-or-later
// --help and --version of the five sample programs, run as built.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include "common/testing/row_name.h"

namespace {

// Each row of the table at the end becomes one test, which runs its program twice through
// RunProgram and checks the exit status and the printed text. A status of -1 stands for a run
// without an exit code, so it fails the checks for 0.
struct Outcome {
  int status = -1;
  std::string output;
};

// Runs a built program with no usable window system: a program that opened a window would fail.
Outcome RunProgram(const std::string& program, const char* argument) {
  // Quoting the path lets it hold spaces. Only standard output is captured, so an answer written
  // to stderr counts as missing.
  const std::string command =
      "QT_QPA_PLATFORM=none-such '" ORVALD_BIN_DIR "/" + program + "' " + argument + " 2>/dev/null";
  Outcome run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  // Reading to the end before pclose keeps the program from being cut off while it still writes.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  // pclose returns a wait status, from which the exit code must be extracted; the shell's 127 for
  // a program not found arrives here as 127.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct GuideRow {
  const char* name;
  const char* window;  // the window's caption, which the guide names
};

void PrintTo(const GuideRow& row, std::ostream* os) {
  *os << row.name;
}

class ProgramGuide : public testing::TestWithParam<GuideRow> {};

TEST_P(ProgramGuide, HelpAndVersionAnswerInEnglishAndEnd) {
  const GuideRow& row = GetParam();
  const Outcome help = RunProgram(row.name, "--help");
  EXPECT_EQ(help.status, 0) << help.output;
  // rfind from position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(help.output.rfind(std::string(row.name) + ": ", 0), 0u) << help.output;
  EXPECT_NE(help.output.find(std::string("Window \"") + row.window + "\""), std::string::npos);
  EXPECT_NE(help.output.find("ends the program"), std::string::npos);
  EXPECT_NE(help.output.find("Environment"), std::string::npos);
  size_t lines = 0;
  for (const char c : help.output) lines += c == '\n';
  EXPECT_LE(lines, 24u) << "one screen";

  const Outcome version = RunProgram(row.name, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind(std::string(row.name) + " (ORVALD) ", 0), 0u) << version.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramGuide,
                         testing::Values(GuideRow{"portprobe", "PortProbe"},
                                         GuideRow{"keeper", "IniFile"},
                                         GuideRow{"caseflip", "文字の大小変換"},
                                         GuideRow{"sinceboot", "GetTickCount"},
                                         GuideRow{"plotframe", "Plotframe"}),
                         testing_support::RowName{});

}  // namespace
