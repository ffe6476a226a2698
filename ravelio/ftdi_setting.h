// SPDX-License-Identifier: GPL-3.0-or-later
// RAVELIO_FTDI, the setting that names the USB board of the ftdi backend.
#pragma once

#include <string>
#include <string_view>

namespace ravelio {

// The board RAVELIO_FTDI names, in the forms of libftdi's ftdi_usb_open_string and one more.
struct BoardChoice {
  enum class Kind { kAny, kIds, kSerial, kBusAddress };
  Kind kind = Kind::kAny;
  int vendor = 0;      // kIds, and kSerial when given; 0: any supported one
  int product = 0;     // as vendor
  unsigned index = 0;  // kIds: which of the matching boards, from 0
  std::string serial;  // kSerial
  int bus = 0;         // kBusAddress
  int address = 0;     // kBusAddress
};

// Reads "" (any supported board), "i:VENDOR:PRODUCT[:INDEX]", "s:SERIAL",
// "s:VENDOR:PRODUCT:SERIAL" or "d:BUS/DEVICE", with spaces and tabs around the whole and its
// parts. Vendor and product are hexadecimal with or without 0x, as lsusb and libusb print them
// (0403, 0x0403); the index, bus and device decimal (lsusb's 001/005). False and error when the
// text is none of these.
bool ParseBoardChoice(std::string_view text, BoardChoice& choice, std::string& error);

// What a choice was read as, for messages: "vendor 0x0403, product 0x6010, the second such
// board", "serial FT1", "bus 1, device 5"; empty for kAny.
std::string ChoiceWords(const BoardChoice& choice);

}  // namespace ravelio
