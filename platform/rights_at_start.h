// SPDX-License-Identifier: GPL-3.0-or-later
// A right granted to a copy of a program, used once at its start and given up before anything
// else runs: a window program runs far more code than its own (Qt's plugins, the input method,
// fonts, the session bus), none of which should run with a right.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// What the process holds, as /proc/self/status shows it.
struct ProcessRights {
  bool read = false;  // false when the status could not be read
  uint64_t inheritable = 0, permitted = 0, effective = 0, ambient = 0;
  bool noNewPrivileges = false;
  bool AnyCapability() const { return inheritable | permitted | effective | ambient; }
};
ProcessRights ReadProcessRights(const char* statusPath = "/proc/self/status");

// What UseRightsAtStart found and did.
struct RightsAtStart {
  bool refused = false;    // the program must end with status 1; standard error says why
  bool gaveUp = false;     // it held capabilities and has none now
  std::string portsTaken;  // the ports it took before, as PortsTakenText writes them
};

// To run before anything else in main(), before QApplication. A setuid or setgid process is
// refused. A process started with a file capability (the kernel's secure mode, and capabilities
// held) is refused unless its program file, the Ravelio.DLL beside it and every folder above them
// belong to root and nobody else may write them; otherwise it takes the I/O permission for
// `ports` (when it may), drops every capability from every set, clears the ambient ones, sets
// no_new_privs and checks in /proc/self/status that none is left. Any other process is left as
// it is. `program` names the program in the messages.
RightsAtStart UseRightsAtStart(const char* program, std::span<const uint16_t> ports);

// "0x40,0x42,0x378": the ports, as the port library reads them back.
std::string PortsTakenText(std::span<const uint16_t> ports);

}  // namespace platform
