// SPDX-License-Identifier: GPL-3.0-or-later
// The raw I/O backend's seam: the permission and port instructions it uses, so that tests can
// drive the grants and refusals without touching a port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ravelio/backend.h"

namespace ravelio {

struct PortIoCalls {
  int (*ioperm)(unsigned long from, unsigned long count, int on);  // 0, or -1 and errno
  int (*iopl)(int level);                                          // 0, or -1 and errno
  uint8_t (*in)(uint16_t port);
  void (*out)(uint16_t port, uint8_t value);
};

// ioperm, iopl, inb and outb of this processor. The backend is built only for processors with
// I/O instructions.
const PortIoCalls& SystemPortIoCalls();

// Checks once that the process may be given port access at all; then asks for each block of
// ports at its first use. nullptr and error when the right is missing.
std::unique_ptr<Backend> MakeIoportBackend(const PortIoCalls& calls, std::string& error);

// The same in a program that took its ports at start and then gave up the right to ask for more
// (platform::kPortsTakenAtStart): takenAtStart lists them ("0x40,0x378", maybe none), and the
// backend serves those alone, asking the kernel for nothing. nullptr and error when it took none.
std::unique_ptr<Backend> MakeIoportBackend(const PortIoCalls& calls, std::string_view takenAtStart,
                                           std::string& error);

}  // namespace ravelio
