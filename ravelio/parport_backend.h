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

// The real libieee1284.
const Ieee1284Calls& SystemIeee1284Calls();

// Claims every port the library finds; nullptr and error when none can be claimed.
std::unique_ptr<Backend> MakeParportBackend(const Ieee1284Calls& calls, std::string& error);

// The status register as the hardware shows it, from libieee1284's status (which inverts busy);
// 0 for an error result.
uint8_t RawStatusByte(int libraryStatus);

}  // namespace ravelio
