// SPDX-License-Identifier: GPL-3.0-or-later
// The Arduino backend's seam: an Arduino (or any board) running a Firmata firmware such as
// StandardFirmata, on a serial port. The port itself is opened with the system's calls, so tests
// put a pseudo-terminal in its place; what the backend asks the system about the port (which
// ports there are, who holds one, why this user may not open one) and the clock come in here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ravelio/backend.h"
#include "ravelio/system_probes.h"

namespace ravelio {

struct FirmataCalls {
  // The serial ports a board is looked for on when none is named: /dev/ttyACM* in number order,
  // then /dev/ttyUSB*.
  std::vector<std::string> (*serialPaths)();
  // The other programs that hold the node open, empty for none seen.
  std::vector<Holder> (*nodeHolders)(const std::string& node);
  // Why this process may not open the node for reading and writing; nullopt when it may.
  std::optional<Refusal> (*nodeRefusal)(const std::string& node);
  // Milliseconds of a clock that only moves forward.
  int64_t (*nowMs)();
};

const FirmataCalls& SystemFirmataCalls();

// The settings as the environment gives them; nullptr or empty for the default.
struct FirmataSettings {
  const char* device = nullptr;       // RAVELIO_FIRMATA: the serial device
  const char* baud = nullptr;         // RAVELIO_FIRMATA_BAUD: default 57600
  const char* data = nullptr;         // RAVELIO_FIRMATA_DATA: eight pins, bit 0 first
  const char* startSwitch = nullptr;  // RAVELIO_FIRMATA_SWITCH: one pin
};

// How long the backend waits for the board. A board that resets when its port opens (an Uno)
// reports its version once its sketch starts; one that does not is asked after bootMs.
struct FirmataTiming {
  int bootMs = 2500;    // for the report the board sends by itself
  int answerMs = 1500;  // for the answer to the version query, after that
  int retryMs = 1000;   // between tries to find a board that went away
};

// Opens the port, waits for the board's Firmata, and sets the pins up; nullptr and error when
// it cannot. Later news (the board unplugged) goes through host.tell.
std::unique_ptr<Backend> MakeFirmataBackend(const FirmataCalls& calls,
                                            const FirmataSettings& settings,
                                            const FirmataTiming& timing, const Host& host,
                                            std::string& error);

}  // namespace ravelio
