// SPDX-License-Identifier: GPL-3.0-or-later
// Starts as lampmeter and portprobe do, shows a window, makes its first port call and says
// "ready" on standard output; then waits in the event loop for whatever ends it.
#include <QWidget>
#include <cstdio>

#include "common/port_program.h"

int main(int argc, char** argv) {
  return RunPortProgram(argc, argv, "probe", "", {},
                        [](platform::QtDesktop& desktop, Ports& ports) {
                          QWidget window;
                          return platform::ShowAndRun(desktop, window, [&ports] {
                            ports.OutB(0x378, 0x5A);
                            std::printf("ready %d\n", ports.InpB(0x378));
                            std::fflush(stdout);
                          });
                        });
}
