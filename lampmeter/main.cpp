// SPDX-License-Identifier: GPL-3.0-or-later
// lampmeter: plays a sound file's loudness back as a meter needle and a bar of lamps on a
// printer port.
#include "common/port_program.h"
#include "lampmeter/meter_window.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "platform/program_main.h"
#include "ravelio/backend_guide.h"

namespace {

// The raw string keeps its line breaks and quotes as typed, so the text must not contain a closing
// parenthesis directly followed by a double quote. RAVELIO_BACKEND_GUIDE is joined to it by the
// compiler and therefore has to expand to a string literal. The ranges and times named here are
// copies: a change to the scroll bars or to the 20 ms timer in MeterWindow has to be repeated in
// this text.
constexpr const char* kGuide =
    R"(lampmeter - plays the loudness of an 8-bit mono sound file back as a meter needle
and as a bar of up to eight lamps on a printer port. No sound is played.

Window METER ("LAMPMETER" in the title until a file is chosen, then its path):
  VU (the dial)  the needle swings with the loudness, every 20 ms
  Volume         multiplier of the level, 1 to 10; arrow keys move a focused bar
  Speed          samples taken per 20 ms tick, 1 to 256
  start          plays the chosen file (its name must end in lower-case "wav");
                 with no file chosen the program says so and ends
  END            ends the program
Menus: File (ﾌｧｲﾙ, Alt+F): Read (読込, R) chooses and loads a file; Save (保存) is
  greyed; Exit (終了, X). Address (ｱﾄﾞﾚｽ, Alt+A): the printer port for the lamps,
  40H for PC-98 machines, 3BCH, 378H or 278H for DOS/V machines, OFF for none; on
  an unknown keyboard a Yes/No question asks whether to use it anyway. While a
  port is set, bit 7 of its status port (bit 2 of 42H) starts playback.
The chooser (読込): name field, its file list, folder list, drive list, OK, ｷｬﾝｾﾙ.
  Alt+N and Alt+D go to the name field, Alt+V to OK. Enter on a file, and Enter
  or Space on a folder, open it as a double-click does. OK with a name that is
  not there: "ファイルが存在しません。" (the file does not exist).
Messages: "ファイルが指定されていません。" no file chosen; "ファイルのサイズが大きすぎます"
  file over 30000 bytes; "ファイルはステレオです" not mono; "ファイルは8ﾋﾞｯﾄではありません"
  not 8-bit; "機種は...だと思います" the port does not fit this machine family.

Environment:
  KEYBOARD_SUBTYPE  keyboard subtype that tells the machine family (PC-98 or DOS/V)
  RAVELIO_DLL       path of the port library Ravelio.DLL
  RAVELIO_TRACE     file to record every port access to, as a waveform (VCD) that
                    PulseView and GTKWave open
)" RAVELIO_BACKEND_GUIDE;

}  // namespace

// The lambda captures nothing; it works on the desktop and ports that RunPortProgram passes in,
// and its result goes back through that call.
int main(int argc, char** argv) {
  // The first port call comes inside the loader or a timer's handler.
  return RunPortProgram(argc, argv, "lampmeter", kGuide, kPrinterPortRegisters,
                        [](platform::QtDesktop& desktop, Ports& ports) {
                          // Declared before the window, which passes a reference to it on to its
                          // address selection; locals are destroyed in reverse order, so the
                          // keyboard outlives the window.
                          platform::SystemKeyboard keyboard;
                          lampmeter::MeterWindow window(ports, desktop, keyboard);
                          // The window is a local of this lambda, so its destructor, which stops
                          // both timers, runs as soon as this call has returned.
                          return platform::ShowAndRun(desktop, window);
                        });
}
