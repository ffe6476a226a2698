// SPDX-License-Identifier: GPL-3.0-or-later
// The main() of every program of the suite: what each one does before its window exists and
// after, so that a program's main.cpp holds only its guide and what is its own.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

class QWidget;

namespace platform {

class QtDesktop;

// What RunProgram needs to know of a program.
struct Program {
  // The program's name: its title, its desktop entry ("orvald-" + name) and what --version names.
  const char* name = nullptr;
  // What --help prints: an English one-screen guide to the window, which a line on the options
  // follows.
  const char* guide = nullptr;
  // Environment variables that hold paths the program reads later, maybe after it has moved its
  // current folder: a relative one is made absolute against the folder the program started in.
  std::span<const char* const> startFolderPaths = {};
  // The I/O ports the program may use: a copy started with cap_sys_rawio takes them before it
  // gives the right up (UseRightsAtStart).
  std::span<const uint16_t> ioPorts = {};
};

// The program's whole run, for main() to return: first uses a right the copy was started with
// and gives it up, or refuses a copy it cannot run safely (UseRightsAtStart; then 1, with no
// window system touched); answers --help and --version (then 0, the same); in a process with
// raised rights keeps only the settings that name no file to load or write
// (KeepOnlySettingsForRaisedRights), and says so; anchors program.startFolderPaths, picks the
// window system, makes the QApplication and sets it up (SetUpApplication), lets SIGINT, SIGTERM
// and SIGHUP end the event loops as a quit does (so that the program ends through its
// destructors, with status 0), then calls run with the program's desktop and returns what run
// returns, on Wayland once a round trip with the compositor has taken in its answers to the
// windows run destroyed. Every other argument is ignored.
int RunProgram(int argc, char** argv, const Program& program,
               const std::function<int(QtDesktop& desktop)>& run);

// The end of run for a program with a window: the window becomes the owner of desktop's message
// boxes and is shown; afterShown (when given) runs once it is; then the events run until the
// program ends, and their loop's status is returned.
int ShowAndRun(QtDesktop& desktop, QWidget& window, const std::function<void()>& afterShown = {});

// The run of a program whose window needs nothing but the desktop: RunProgram(argc, argv,
// program, ShowWindow<Window>).
template <typename Window>
int ShowWindow(QtDesktop& desktop) {
  Window window(desktop);
  return ShowAndRun(desktop, window);
}

}  // namespace platform
