// SPDX-License-Identifier: GPL-3.0-or-later
// plotframe: a drawing surface with a coordinate system set by the user, and a chirp plotted in it.
#include "platform/program_main.h"
#include "plotframe/plotframe_window.h"

namespace {

// What --help prints.
constexpr char kGuide[] = R"(plotframe: a drawing surface with a coordinate system set by the
user, and a chirped sine curve plotted in it over the picture
FRMFULL.BMP from the program's folder.

Window "Plotframe":
  Scale Width, Scale Height, Scale Left, Scale Top  the four boxes set the surface's coordinate
        system at once: the x extent, the y extent, the x at the left edge and the y at the top
        edge. A new height also sets the top to minus half of it, so that y = 0 lies in the middle.
  "描画" (draw)  clears the surface and draws y = 1000 sin((0.001 + 0.000002 x) x) for every
                 whole x across the surface, in dark green.
  END            ends the program.

Environment: none.
)";

}  // namespace

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, {.name = "plotframe", .guide = kGuide},
                              platform::ShowWindow<plotframe::ScaleDemoWindow>);
}
