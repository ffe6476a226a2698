// SPDX-License-Identifier: GPL-3.0-or-later
// Started with a relative RAVELIO_DLL and RAVELIO_PORTS, it moves to the folder its argument names
// and only then makes its first port call, as lampmeter does after its file chooser.
#include <unistd.h>

#include <cstdio>

#include "common/portio.h"

int main(int argc, char** argv) {
  if (argc != 2 || chdir(argv[1]) != 0) return 2;
  SetPortLibraryNotice([](const QString& message) {
    std::fprintf(stderr, "notice: %s\n", message.toUtf8().constData());
  });
  OutB(0x378, 0x5A);
  return InpB(0x378) == 0x5A ? 0 : 1;
}
