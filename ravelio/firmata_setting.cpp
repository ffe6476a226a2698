// SPDX-License-Identifier: GPL-3.0-or-later
// The Arduino backend's settings, read as the gpio backend reads its own: lists of numbers with
// blanks around them, and messages that name the setting as the user gave it.
#include "ravelio/firmata_setting.h"

#include <optional>
#include <vector>

#include "ravelio/message_words.h"
#include "ravelio/pin_list.h"

namespace ravelio {

namespace {

// The defaults go through the same checks as a user's text, so a changed default must still give
// eight different pins from 2 to 127, none of them the switch pin.
constexpr std::string_view kDefaultData = "8,9,10,11,12,13,14,15";
constexpr std::string_view kDefaultSwitch = "2";
constexpr std::string_view kDefaultBaud = "57600";
constexpr unsigned kDataPins = 8;
// Firmata numbers pins in seven bits; D0 and D1 are the serial line the board talks on.
constexpr unsigned kLastPin = 127;
constexpr const char* kPrefix = kFirmataPrefix;

// Checks one entry for both the data list and the switch; setting serves only to name the source
// in the message. On nullopt, error is already filled in, so callers just return.
std::optional<uint8_t> Pin(std::string_view entry, const FirmataSetting& setting,
                           std::string& error) {
  const std::optional<unsigned> pin = DecimalNumber(entry);
  // 127 passes and 128 is refused, with the same message as text that is no number.
  if (!pin || *pin > kLastPin) {
    error = kPrefix + setting.Shown() + ": " + ShownSetting(entry) +
            " is no pin: write Firmata's pin numbers, 2 to 127 (on an Uno D2 to D13 are 2 to 13, "
            "A0 to A5 are 14 to 19).";
    return std::nullopt;
  }
  if (*pin < 2) {
    error = kPrefix + setting.Shown() + ": pin " + std::to_string(*pin) +
            " is the serial line the board talks on (D0 and D1); choose another.";
    return std::nullopt;
  }
  // The value is 2 to 127 here, so the cast to eight bits loses nothing.
  return static_cast<uint8_t>(*pin);
}

// Pairs each rate with its termios code, as a speed_t need not equal the rate. The error message
// lists the rates in this order.
constexpr FirmataBaud kBauds[] = {{9600, B9600},     {19200, B19200},   {38400, B38400},
                                  {57600, B57600},   {115200, B115200}, {230400, B230400},
                                  {460800, B460800}, {500000, B500000}, {1000000, B1000000}};

}  // namespace

// Writes baud only on a match, and error only on failure.
bool ParseFirmataBaud(const char* given, FirmataBaud& baud, std::string& error) {
  const FirmataSetting setting("RAVELIO_FIRMATA_BAUD", given, kDefaultBaud);
  if (const std::optional<unsigned> rate = DecimalNumber(TrimmedSetting(setting.text))) {
    for (const FirmataBaud& known : kBauds) {
      if (known.rate == *rate) {
        baud = known;
        return true;
      }
    }
  }
  // Reached by text that is no number and by a number outside the table, such as 12345.
  std::string rates;
  for (const FirmataBaud& known : kBauds) {
    rates += (rates.empty() ? "" : ", ") + std::to_string(known.rate);
  }
  error = kPrefix + setting.Shown() + " is no speed of a serial port; use one of " + rates +
          " (StandardFirmata talks at 57600).";
  return false;
}

std::string FirmataSetting::Shown() const {
  return SettingWords(variable, text, isDefault);
}

bool ParseFirmataPins(const char* data, const char* startSwitch, FirmataPins& pins,
                      std::string& error) {
  const FirmataSetting dataSetting("RAVELIO_FIRMATA_DATA", data, kDefaultData);
  const FirmataSetting switchSetting("RAVELIO_FIRMATA_SWITCH", startSwitch, kDefaultSwitch);
  const std::vector<std::string_view> entries = ListEntries(dataSetting.text);
  // Checked before the loop, which indexes entries by bit up to 7.
  if (entries.size() != kDataPins) {
    error = kPrefix + dataSetting.Shown() + NamesCountWords(entries.size(), "pin") +
            "; it takes eight, bit 0 first, comma-separated: Firmata's pin numbers.";
    return false;
  }
  FirmataPins chosen;
  for (unsigned bit = 0; bit < kDataPins; ++bit) {
    if (entries[bit].empty()) {
      error = kPrefix + dataSetting.Shown() + EmptyEntryWords(bit, "pin") + ".";
      return false;
    }
    const std::optional<uint8_t> pin = Pin(entries[bit], dataSetting, error);
    if (!pin) return false;
    // Compares only with the slots already filled, since later ones still hold 0. With 8,9,8 at
    // the start, bit 2 matches bit 0 and the list is refused.
    for (unsigned earlier = 0; earlier < bit; ++earlier) {
      if (chosen.data[earlier] == *pin) {
        error = kPrefix + dataSetting.Shown() + ": pin " + std::to_string(*pin) +
                NamedTwiceWords(earlier, bit);
        return false;
      }
    }
    chosen.data[bit] = *pin;
  }
  const std::optional<uint8_t> switchPin =
      Pin(TrimmedSetting(switchSetting.text), switchSetting, error);
  if (!switchPin) return false;
  // With the default data pins, a switch on 9 collides with bit 1 and is refused.
  for (unsigned bit = 0; bit < kDataPins; ++bit) {
    if (chosen.data[bit] == *switchPin) {
      error = kPrefix + switchSetting.Shown() + ": pin " + std::to_string(*switchPin) +
              AlsoADataEntryWords(bit, "pin", dataSetting.Shown());
      return false;
    }
  }
  chosen.startSwitch = *switchPin;
  // Copied only after every check has passed, so a refused setting leaves the caller's pins as
  // they were.
  pins = chosen;
  return true;
}

}  // namespace ravelio
