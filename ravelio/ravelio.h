// SPDX-License-Identifier: GPL-3.0-or-later
// Ravelio.DLL: byte access to I/O ports. Exported with C linkage; the programs bind it at run time.
// The backend is chosen once, at the first call, by RAVELIO_BACKEND among those of the table in
// ravelio/CMakeLists.txt (a program's --help names them; its manual page and the user guide say
// what each one reaches and reads); the first, "sim", a simulated I/O space shared by the
// programs of one user, is the default. A backend that needs a library loads it only when it is
// chosen. A backend that cannot serve leaves the library unplugged: writes do nothing and reads
// give 0, and RavelioStatus says why. The routines may be called from any thread.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The byte read from the port, 0 to 255.
int16_t InpB(int16_t port);
// Writes the low byte of value to the port.
void OutB(int16_t port, int16_t value);
// first[k] = unsigned value of text[k] for k from 0 to count-1; a count of 0 or less copies
// nothing.
void CHRVAL1(const char* text, int16_t* first, int16_t count);

// Messages for the user (UTF-8) come in two lines: a short one in Japanese, then the detail in
// English. Standard error gets the detail line alone.

// NULL while the chosen backend serves; otherwise the message that tells why the library runs
// unplugged. Chooses the backend if no call has done so yet.
const char* RavelioStatus(void);

// Where the library tells what happens later in the run (the simulated space's file cut short
// while in use, a board unplugged), once each, from inside a call of InpB or OutB, once that
// call no longer holds the library: the notice may call InpB and OutB. NULL: standard error
// alone.
typedef void (*RavelioNoticeFn)(const char* message);
void RavelioOnNotice(RavelioNoticeFn notice);

#ifdef __cplusplus
}
#endif
