// SPDX-License-Identifier: GPL-3.0-or-later
// Started with a relative RAVELIO_DLL and RAVELIO_PORTS, it starts as lampmeter and portprobe do,
// moves to the folder its argument names and only then makes its first port call, as lampmeter
// does after its file chooser.
#include <unistd.h>

#include <cstdio>

#include "common/portio.h"
#include "platform/program_main.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const platform::Program program = {
      .name = "probe", .guide = "", .startFolderPaths = kPortLibraryPaths};
  return platform::RunProgram(argc, argv, program, [&](platform::QtDesktop&) {
    if (chdir(argv[1]) != 0) return 2;
    SetPortLibraryNotice([](const QString& message) {
      std::fprintf(stderr, "notice: %s\n", message.toUtf8().constData());
    });
    OutB(0x378, 0x5A);
    return InpB(0x378) == 0x5A ? 0 : 1;
  });
}
