// SPDX-License-Identifier: GPL-3.0-or-later
// Starts as lampmeter and portprobe do, shows a window, makes its first port call and says
// "ready" on standard output; then waits in the event loop for whatever ends it. With the
// argument "stuck" its events stop there instead, as a program's that hangs.
#include <unistd.h>

#include <QWidget>
#include <cstdio>
#include <string_view>

#include "common/port_program.h"

int main(int argc, char** argv) {
  const bool stuck = argc > 1 && argv[1] == std::string_view("stuck");
  return RunPortProgram(argc, argv, "probe", "", {},
                        [stuck](platform::QtDesktop& desktop, Ports& ports) {
                          QWidget window;
                          return platform::ShowAndRun(desktop, window, [&ports, stuck] {
                            ports.OutB(0x378, 0x5A);
                            std::printf("ready %d\n", ports.InpB(0x378));
                            std::fflush(stdout);
                            while (stuck) pause();
                          });
                        });
}
