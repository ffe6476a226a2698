// SPDX-License-Identifier: GPL-3.0-or-later
// A port program ended by SIGINT (Ctrl+C), SIGTERM or SIGHUP ends as its END button ends it:
// the event loop quits, the port library is torn down (where Ravelio.DLL closes its backend and
// a USB board gets its serial ports back) and the status is 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/testing/row_name.h"

namespace {

struct SignalRow {
  const char* name;
  int signal;
};

// Starts the probe with `argument` (or none), waits for its "ready" line, sends it `signal` and
// returns its wait status; mark names the file the port library writes when it is torn down.
int RunAndSignal(const std::filesystem::path& mark, int signal, const char* argument) {
  int output[2];
  if (pipe(output) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    setenv("RAVELIO_DLL", ORVALD_CLOSE_MARK_LIBRARY, 1);
    setenv("PORTIO_CLOSE_MARK", mark.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A shell started in the background may have left these ignored for its children.
    ::signal(signal, SIG_DFL);
    execl(ORVALD_SIGNAL_PROBE, ORVALD_SIGNAL_PROBE, argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  FILE* said = fdopen(output[0], "r");
  char line[64] = {};
  const bool ready = said && std::fgets(line, sizeof line, said) != nullptr;
  EXPECT_STREQ(line, "ready 90\n");
  if (ready) kill(child, signal);
  // A program that never ends is stopped after 30 s, and its status then says SIGKILL.
  int status = 0;
  for (int tick = 0; tick < 600 && waitpid(child, &status, WNOHANG) == 0; ++tick) usleep(50000);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  if (said) std::fclose(said);
  return status;
}

class ProgramSignals : public testing::TestWithParam<SignalRow> {};

TEST_P(ProgramSignals, EndTheProgramCleanlyAndCloseThePortLibrary) {
  const std::filesystem::path mark = std::filesystem::temp_directory_path() /
                                     ("portio-close-" + std::to_string(getpid()) + GetParam().name);
  std::filesystem::remove(mark);
  const int status = RunAndSignal(mark, GetParam().signal, nullptr);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                              : "status " + std::to_string(WEXITSTATUS(status)));
  std::ifstream closed(mark);
  std::string text;
  std::getline(closed, text);
  EXPECT_EQ(text, "closed") << "the port library was not torn down";
  std::filesystem::remove(mark);
}

// A program whose events have stopped still ends on one signal, a few seconds later, as it did
// before it handled the signal itself.
TEST(ProgramSignalsStuck, AProgramThatCannotQuitIsEndedAllTheSame) {
  const std::filesystem::path mark = std::filesystem::temp_directory_path() /
                                     ("portio-close-" + std::to_string(getpid()) + "stuck");
  const int status = RunAndSignal(mark, SIGTERM, "stuck");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "status " << status;
  std::filesystem::remove(mark);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignals,
                         testing::Values(SignalRow{"sigint", SIGINT}, SignalRow{"sigterm", SIGTERM},
                                         SignalRow{"sighup", SIGHUP}),
                         testing_support::RowName{});

}  // namespace
