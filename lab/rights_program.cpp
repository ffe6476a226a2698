// SPDX-License-Identifier: GPL-3.0-or-later
// The capable copy of the lab's rights case: it starts as portprobe and lampmeter do (the same
// RunPortProgram, so the same use of the right and its drop), reads the printer port's data
// latch through the port library, writes a byte there, says both on standard output and
// "ready", and then runs its event loop until a signal ends it.
#include <QWidget>
#include <cstdio>

#include "common/port_program.h"

int main(int argc, char** argv) {
  return RunPortProgram(argc, argv, "lab_rights_program", "", kPrinterPortRegisters,
                        [](platform::QtDesktop& desktop, Ports& ports) {
                          QWidget window;
                          return platform::ShowAndRun(desktop, window, [&ports] {
                            const int latch = ports.InpB(0x378);
                            ports.OutB(0x378, 0xA5);
                            // Not among the ports the program took: the library leaves it.
                            const int control = ports.InpB(0x37A);
                            std::printf("read 0x%02X\ncontrol 0x%02X\nready\n", latch, control);
                            std::fflush(stdout);
                          });
                        });
}
