// SPDX-License-Identifier: GPL-3.0-or-later
// A library that says on standard error that it was loaded, and nothing more: the raised-rights
// test names it in RAVELIO_DLL.
#include <cstdio>

__attribute__((constructor)) static void SayLoaded() {
  std::fputs("orvald-loaded-probe: loaded\n", stderr);
}
