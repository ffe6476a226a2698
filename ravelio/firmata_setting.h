// SPDX-License-Identifier: GPL-3.0-or-later
// The Arduino backend's settings: the lamp pins and the switch pin as Firmata numbers a board's
// pins, and the serial line's speed.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ravelio {

// The start of the detail line of every message of the Arduino backend.
inline constexpr const char* kFirmataPrefix = "RAVELIO_BACKEND=firmata: ";

// A setting as the user gave it, or its default, for messages.
struct FirmataSetting {
  const char* variable;
  std::string_view text;  // the given text, or the default where none was given
  bool isDefault;

  FirmataSetting(const char* variableName, const char* given, std::string_view fallback)
      : variable(variableName),
        text(given && *given ? std::string_view(given) : fallback),
        isDefault(!given || !*given) {}

  // "RAVELIO_FIRMATA_DATA=8,9" as given (escaped and cut as ShownSetting does), or
  // "RAVELIO_FIRMATA_DATA (default 8,9,10,11,12,13,14,15)".
  std::string Shown() const;
};

// The lamp pins (bit 0 first) and the switch pin, as Firmata numbers the board's pins.
struct FirmataPins {
  std::array<uint8_t, 8> data{};
  uint8_t startSwitch = 0;
};

// Reads RAVELIO_FIRMATA_DATA and RAVELIO_FIRMATA_SWITCH (nullptr or empty: the defaults
// 8,9,10,11,12,13,14,15 and 2); false and error when they name no such pins.
bool ParseFirmataPins(const char* data, const char* startSwitch, FirmataPins& pins,
                      std::string& error);

struct FirmataBaud {
  unsigned rate;
  speed_t code;  // termios's B57600 and the like
};

// Reads RAVELIO_FIRMATA_BAUD (nullptr or empty: 57600); false and error for a speed that no
// serial port is set to.
bool ParseFirmataBaud(const char* given, FirmataBaud& baud, std::string& error);

}  // namespace ravelio
