// SPDX-License-Identifier: GPL-3.0-or-later
// --help and --version of every program, run as built: an English guide on one screen, the
// version, status 0, and no window (no window system is usable), whatever other argument comes
// before.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "common/testing/row_name.h"
#include "ravelio/backend_guide.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// The status stays -1 when the pipe cannot be opened or the shell does not exit normally, so it
// can never pass for the exit status 0 the tests expect.
struct Outcome {
  int status = -1;
  std::string output;
};

Outcome RunProgram(const std::string& program, const std::string& arguments) {
  // With both display variables unset and a platform plugin name that does not exist, a program
  // that starts its GUI before answering the option fails here. The arguments stay unquoted so
  // that the shell splits "-x --help" in two. Standard error is dropped, so only text on standard
  // output counts.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none-such '" +
                              std::string(ORVALD_BIN_DIR) + "/" + program + "' " + arguments +
                              " 2>/dev/null";
  Outcome run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  // Reads until the program closes its end; the count is passed on because fread adds no
  // terminating zero.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit code: the code has to be taken out, and only after
  // a normal exit.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The name serves both as the file name under ORVALD_BIN_DIR and as the first word of the expected
// version line.
struct GuideRow {
  const char* name;                // the program
  std::vector<const char*> words;  // what its guide must tell
  // A screen of a terminal, whatever the number of backends: the programs that talk to
  // ports name them all, and leave each one's details to the manual page.
  size_t mostLines;
  bool namesBackends = false;
};

class ProgramGuide : public testing::TestWithParam<GuideRow> {};

TEST_P(ProgramGuide, HelpAndVersionAnswerInEnglishAndEnd) {
  const GuideRow& row = GetParam();
  const Outcome help = RunProgram(row.name, "--help");
  EXPECT_EQ(help.status, 0) << help.output;
  // EXPECT rather than ASSERT, so one run lists every missing word. The search is case-sensitive
  // and ignores order.
  for (const char* words : row.words) {
    EXPECT_NE(help.output.find(words), std::string::npos) << words << " missing in\n"
                                                          << help.output;
  }
  if (row.namesBackends) {
    const std::string names = RAVELIO_BACKEND_NAMES;
    // Splits the list at ", ". For "ab, cd" the first pass takes "ab" and moves to 4; the second
    // finds no comma, so substr runs to the end and the loop stops at 6.
    for (size_t at = 0; at < names.size();) {
      const size_t comma = names.find(", ", at);
      const std::string name = names.substr(at, comma - at);
      EXPECT_NE(help.output.find(" " + name), std::string::npos) << name << " missing in\n"
                                                                 << help.output;
      at = comma == std::string::npos ? names.size() : comma + 2;
    }
  }
  size_t lines = 0;
  // Counts line ends, so a last line without one is not included.
  for (const char c : help.output) lines += c == '\n';
  EXPECT_LE(lines, row.mostLines) << "one screen";
  // Every other argument is ignored.
  const Outcome after = RunProgram(row.name, "-x --help");
  EXPECT_EQ(after.status, 0);
  // Equal output means the checks above hold for this run too.
  EXPECT_EQ(after.output, help.output);

  const Outcome version = RunProgram(row.name, "--version");
  EXPECT_EQ(version.status, 0);
  // Compares the whole output, so an extra line fails. ORVALD_VERSION must be a string literal, as
  // it is joined to its neighbours at compile time.
  EXPECT_EQ(version.output, std::string(row.name) + " (ORVALD) " ORVALD_VERSION "\n");
}

// Rows that leave out the last value keep namesBackends false and skip the backend search.
INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramGuide,
    testing::Values(
        GuideRow{"lampmeter",
                 {"lampmeter",   "Volume",        "Speed",
                  "start",       "END",           "Read",
                  "Exit",        "Address",       "KEYBOARD_SUBTYPE",
                  "RAVELIO_DLL", "RAVELIO_PORTS", "RAVELIO_BACKEND",
                  "manual page", "Alt+F",         "Alt+A",
                  "Yes/No",      "The chooser",   "Alt+N",
                  "Alt+V",       "ｷｬﾝｾﾙ",         "ファイルが存在しません。"},
                 60,
                 true},
        GuideRow{"lampboard",
                 {"LAMPBOARD", "start", "ｱﾄﾞﾚｽ(A) Address", "押すたびに切替(L)", "RAVELIO_PORTS",
                  "lampboard.ini", "Usage: lampboard", "RAVELIO_BACKEND", "Space, Enter"},
                 40,
                 true},
        GuideRow{"portprobe",
                 {"portprobe: ", "Window \"PortProbe\"", "ends the program", "Environment",
                  "RAVELIO_PORTS", "RAVELIO_BACKEND", "manual page", "$XDG_CACHE_HOME"},
                 40,
                 true},
        GuideRow{
            "keeper",
            {"keeper: ", "Window \"IniFile\"", "ends the program", "Environment",
             "beside the program", "~/.config/orvald/VirtualStore/usr/libexec/orvald/Keeper.ini"},
            24},
        GuideRow{"caseflip",
                 {"caseflip: ", "Window \"文字の大小変換\"", "ends the program", "Environment"},
                 24},
        GuideRow{"sinceboot",
                 {"sinceboot: ", "Window \"GetTickCount\"", "ends the program", "Environment"},
                 24},
        GuideRow{"plotframe",
                 {"plotframe: ", "Window \"Plotframe\"", "ends the program", "Environment"},
                 24}),
    testing_support::RowName{});

}  // namespace
