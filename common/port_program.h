// SPDX-License-Identifier: GPL-3.0-or-later
// The main() of a program that reaches the ports through the port library (lampmeter, portprobe).
#pragma once

#include <functional>

#include "common/portio.h"
#include "common/ports.h"
#include "platform/desktop.h"
#include "platform/program_main.h"

// platform::RunProgram for such a program: the library's paths are taken against the folder the
// program started in, and its messages wait until the handler that made the first port call has
// ended, so that no other event runs in the middle of that handler and a timed loop of port calls
// is not lengthened by a box. run gets the ports with the desktop.
inline int RunPortProgram(int argc, char** argv, const char* name, const char* guide,
                          const std::function<int(platform::QtDesktop&, Ports&)>& run) {
  const platform::Program program = {
      .name = name, .guide = guide, .startFolderPaths = kPortLibraryPaths};
  return platform::RunProgram(argc, argv, program, [&run](platform::QtDesktop& desktop) {
    SetPortLibraryNotice(PortNoticeAfterTheHandler(desktop));
    LibraryPorts ports;
    return run(desktop, ports);
  });
}
