// SPDX-License-Identifier: GPL-3.0-or-later
// sinceboot: tells how many seconds have passed since the system started.
#include "platform/clock.h"
#include "platform/program_main.h"
#include "sinceboot/sinceboot_window.h"

namespace {

// What --help prints.
constexpr char kGuide[] = R"(sinceboot: tells how many seconds have passed since the system
started, from the millisecond tick counter read as a signed 32-bit
number (negative after about 24.9 days).

Window "GetTickCount":
  "Windowsを起動してから何秒?" (how many seconds since Windows started?)
        shows the message "Windowsを起動してから N 秒経過しています。"
        (N seconds have passed since Windows started).
  END   ends the program.

Environment: none.
)";

}  // namespace

// The clock and the window are built inside the callback, so neither exists until RunProgram calls
// it with a desktop.
int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, {.name = "sinceboot", .guide = kGuide},
                              [](platform::QtDesktop& desktop) {
                                // The window's logic keeps a reference to this clock. Locals are
                                // destroyed in reverse order, so declaring the clock first keeps
                                // it alive until the window is gone, after ShowAndRun has
                                // returned.
                                platform::SystemTickClock clock;
                                sinceboot::SincebootWindow window(desktop, clock);
                                return platform::ShowAndRun(desktop, window);
                              });
}
