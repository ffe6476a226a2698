// SPDX-License-Identifier: GPL-3.0-or-later
// modelguess: tells in one message box which machine family it runs on, then ends.
#include "modelguess/modelguess_logic.h"
#include "platform/keyboard.h"
#include "platform/program_main.h"

namespace {

// Gives the shared program runner a name, a guide and a callback that joins the system keyboard to
// the reporting logic. The subtype table in the guide is written by hand beside the decisions in
// MachineFamilyMessage, so a change to either needs the other.
constexpr char kGuide[] =
    "Usage: modelguess\n"
    "\n"
    "Guesses the machine family from the keyboard subtype and says it in one message box,\n"
    "then ends. It opens no window of its own.\n"
    "\n"
    "Messages (in Japanese):\n"
    "  subtype 0 to 4                 the machine is a DOS/V (IBM-compatible) PC\n"
    "  subtype 0x0D01 or 0x0D04       the machine is a PC-98\n"
    "  subtype 0x0D02                 the machine is a PC-9801VX or UX\n"
    "  subtype 0x0D03                 the machine is a PC-98XL\n"
    "  any other subtype              the machine family is unknown (with an apology)\n"
    "The box has one button, OK; closing it in any way ends the program.\n"
    "\n"
    "Environment:\n"
    "  KEYBOARD_SUBTYPE   the keyboard subtype to report instead of the one the keyboard\n"
    "                     configuration gives: decimal (3330, -1, 4294967295) or hexadecimal\n"
    "                     (0x0D02, 0xFFFFFFFF), read as a 32-bit integer. Any other text is\n"
    "                     ignored with a note on standard error.\n";

}  // namespace

// No window: the one message box is the whole run.
int main(int argc, char** argv) {
  // The guide is passed in because --help is answered before the callback could show a box; the
  // smoke test checks for both.
  return platform::RunProgram(argc, argv, {.name = "modelguess", .guide = kGuide},
                              [](platform::QtDesktop& desktop) {
                                // Living only inside the callback is enough, since
                                // ReportMachineFamily returns once the box is closed.
                                platform::SystemKeyboard keyboard;
                                modelguess::ReportMachineFamily(keyboard, desktop);
                                // Reached for every subtype, so an unknown machine family also
                                // returns 0.
                                return 0;
                              });
}
