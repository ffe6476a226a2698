// SPDX-License-Identifier: GPL-3.0-or-later
// portprobe: reads or writes one byte at a chosen I/O address 10000 times and shows the time of
// one access.
#include "common/port_program.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/program_main.h"
#include "portprobe/portprobe_window.h"
#include "ravelio/backend_guide.h"

namespace {

// What --help prints.
constexpr char kGuide[] =
    R"(portprobe: reads or writes one byte at an I/O port 10000 times
in a row and shows the mean time of one access, in microseconds.

Window "PortProbe":
  Menu "IOｱﾄﾞﾚｽ" (I/O address)  chooses the port: 0x1D0, 0x2D0 or 0x40 (PC-98 machines),
                               or 0x378 (DOS/V machines). The chosen one carries a check mark.
  INP        reads the port 10000 times; the box beside it shows the last byte, in hexadecimal.
  OUT        asks "is the address right, may I write to the port?" (Yes/No), then writes the
             number in the box beside it 10000 times: decimal, or hexadecimal after "&H",
             held to 0..255.
  "演算時間" (time taken)  the box below shows the time of one access, e.g. "15.6 uS".
  END        ends the program.

Environment:
  RAVELIO_DLL       path of a port library to try before /ORVALD/Ravelio.DLL and
                    the one beside the program
  RAVELIO_TRACE     file to record every port access to, as a waveform (VCD) that
                    PulseView and GTKWave open
)" RAVELIO_BACKEND_GUIDE
    R"(
With RAVELIO_PORTS unset, the simulated space's file lies in $XDG_RUNTIME_DIR when that
folder is yours and nobody else may write it, else in $XDG_CACHE_HOME (default ~/.cache),
a folder made with mode 0700 when it is missing.
)";

}  // namespace

int main(int argc, char** argv) {
  // The first port call comes inside a timed loop: the time shown is that of the accesses alone.
  return RunPortProgram(argc, argv, "portprobe", kGuide, portprobe::DIODemoLogic::kAddresses,
                        [](platform::QtDesktop& desktop, Ports& ports) {
                          platform::SystemTickClock clock;
                          portprobe::DIODemo window(ports, desktop, clock);
                          return platform::ShowAndRun(desktop, window);
                        });
}
