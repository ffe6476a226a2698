// SPDX-License-Identifier: GPL-3.0-or-later
// The printer-port backend's seam: the calls it makes into libieee1284, so that tests can put a
// fake library in its place and drive every path without a printer port.
#pragma once

#include <ieee1284.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ravelio/backend.h"

namespace ravelio {

struct Ieee1284Calls {
  int (*findPorts)(parport_list* list, int flags);
  void (*freePorts)(parport_list* list);
  int (*open)(parport* port, int flags, int* capabilities);
  int (*close)(parport* port);
  int (*claim)(parport* port);
  void (*release)(parport* port);
  int (*readData)(parport* port);
  void (*writeData)(parport* port, unsigned char value);
  int (*readStatus)(parport* port);
  // True when the kernel's parport driver lists ports; otherwise libieee1284 only guesses them.
  bool (*kernelListsPorts)();
};

// The calls of the libieee1284 found under soname, loaded now and never closed;
// nullptr and a message in error when it or one of its routines cannot be found. Only the
// printer-port backend needs the library, so nothing else in Ravelio.DLL links it.
std::unique_ptr<const Ieee1284Calls> LoadIeee1284Calls(const char* soname, std::string& error);
// The system's libieee1284 ("libieee1284.so.3"), loaded at the first call.
const Ieee1284Calls* SystemIeee1284Calls(std::string& error);

// Claims every port the library finds; nullptr and error when none can be claimed.
std::unique_ptr<Backend> MakeParportBackend(const Ieee1284Calls& calls, std::string& error);

// The status register as the hardware shows it, from libieee1284's status (which inverts busy);
// 0 for an error result.
uint8_t RawStatusByte(int libraryStatus);

}  // namespace ravelio
