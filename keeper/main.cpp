// SPDX-License-Identifier: GPL-3.0-or-later
// keeper: keeps its window position, a colour and a text in Keeper.ini beside the program.
#include "keeper/keeper_window.h"
#include "platform/program_main.h"

namespace {

// What --help prints.
constexpr char kGuide[] = R"(keeper: keeps its window position, a colour and a text in
Keeper.ini beside the program.

Window "IniFile":
  The label at the top shows the sample text read from Keeper.ini ("???" when there is none).
  "色" (colour)  the box holds the window's background colour as a number, red in the
                 lowest byte (255 red, 65280 green, 16711680 blue); it shows at the next start.
  END            saves the window's position, the colour and the sample text to Keeper.ini and
                 ends the program. Closing the window ends it without saving.

Where the settings live: Keeper.ini beside the program. Where that folder or file may not be
written (the package's /usr/libexec/orvald), the writes go to a copy of your own,
$XDG_CONFIG_HOME/orvald/VirtualStore/ followed by the file's path (by default
~/.config/orvald/VirtualStore/usr/libexec/orvald/Keeper.ini), which is then read instead.

Environment: XDG_CONFIG_HOME (default ~/.config), the folder of that copy.

)";

}  // namespace

// Hands the command line, the program's name and its help text to platform::RunProgram, with
// ShowWindow for FrmKeeper as the step to run, and returns the result as the exit status. No
// setting is read or written here; that happens behind the window. The guide is a constant with
// static storage, so its pointer stays valid for the whole run. It describes behaviour kept
// elsewhere, so the two have to change together.
int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, {.name = "keeper", .guide = kGuide},
                              platform::ShowWindow<keeper::FrmKeeper>);
}
