// SPDX-License-Identifier: GPL-3.0-or-later
// lampboard: lamps and switches for one printer port of the simulated I/O space.
#include <cstdio>
#include <memory>
#include <string>

#include "lampboard/io_space.h"
#include "lampboard/lampboard_logic.h"
#include "lampboard/lampboard_window.h"
#include "platform/desktop.h"
#include "platform/program_main.h"
#include "ravelio/backend_guide.h"

namespace {

constexpr char kGuide[] =
    "Usage: lampboard [--help | --version]\n"
    "\n"
    "LAMPBOARD shows one printer port of the simulated I/O space that Ravelio.DLL shares\n"
    "with lampmeter: eight lamps for the data byte (bit 0 at the left, the byte in hex\n"
    "beside them) and switches for the status byte.\n"
    "\n"
    "  start       the big switch: sets the start bit that lampmeter polls (bit 7 of\n"
    "              address + 1; bit 2 of 42H for 40H); a click holds it 150 ms at least\n"
    "  0 ... 7     small switches for the other status bits\n"
    "  Tab moves between the switches; Space, Enter or keypad Enter works the focused one\n"
    "  as the mouse does (held while the key is down)\n"
    "  未接続      \"not connected\": the space could not be opened; grey lamps\n"
    "\n"
    "Menus:\n"
    "  ﾌｧｲﾙ(F)  File:    信号を記録(R) record what the board shows, read every 10 ms,\n"
    "                    to ~/lampboard-DATE-TIME.vcd (PulseView, GTKWave); again stops;\n"
    "                    終了(X) Exit\n"
    "  ｱﾄﾞﾚｽ(A) Address: the port shown: 40H(PC98), 3BCH, 378H (default), 278H (DOS/V)\n"
    "  ｽｲｯﾁ(S)  Switch:  押している間だけ(M) set while held;\n"
    "                    押すたびに切替(L) each press flips the bit\n"
    "The port and the mode are kept in ~/.config/orvald/lampboard.ini.\n"
    "\n"
    "Environment:\n"
    "  RAVELIO_PORTS  the file of the simulated I/O space; give lampmeter the same one\n"
    "                 (default: ravelio-ports in $XDG_RUNTIME_DIR, else in ~/.cache)\n"
    "  RAVELIO_BACKEND is not read: the board shows the simulated space alone; lampmeter\n"
    "                 and portprobe choose among " RAVELIO_BACKEND_NAMES ".\n";

platform::Desktop* g_spaceNoticeDesktop = nullptr;

// A space file cut short is mended inside a read or write of the board's poll; the message waits
// until that handler has ended, and standard error gets it as well.
void ShowSpaceNotice(const std::string& message) {
  std::fprintf(stderr, "lampboard: %s\n", message.c_str());
  if (g_spaceNoticeDesktop)
    platform::InformAfterTheHandler(*g_spaceNoticeDesktop, QString::fromStdString(message));
}

// The board opens its space here, at start, and never moves its current folder: a relative
// RAVELIO_PORTS already means the folder it started in.
int RunBoard(platform::QtDesktop& desktop) {
  QString error;
  std::unique_ptr<lampboard::IoSpace> space = lampboard::OpenSharedIoSpace(error);
  lampboard::LampBoard board(space.get(), lampboard::DefaultSettingsPath(), error);
  g_spaceNoticeDesktop = &desktop;
  ravelio::SimIoSpace::SetNotice(ShowSpaceNotice);
  lampboard::BoardWindow window(board, desktop);
  const int status = platform::ShowAndRun(desktop, window, [&window] { window.Start(); });
  ravelio::SimIoSpace::SetNotice(nullptr);
  g_spaceNoticeDesktop = nullptr;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, {.name = "lampboard", .guide = kGuide}, RunBoard);
}
