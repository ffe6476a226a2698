// SPDX-License-Identifier: GPL-3.0-or-later
// Words that the backends' messages share: a setting echoed back, and addresses and USB ids in
// hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace ravelio {

// The most characters of a setting that a message echoes.
inline constexpr size_t kShownSettingLength = 64;

// A setting as a message echoes it, on one readable line: control characters and those that
// turn or break a line escaped ("\n", "\t", "\x1B", "\u202E"), bytes that are not UTF-8 as
// \xNN, and a long text cut after kShownSettingLength characters ("…, 1048576 bytes in all").
std::string ShownSetting(std::string_view text);

// A setting named in a message: "RAVELIO_GPIO_DATA=17,18" as given (echoed as ShownSetting does),
// or "RAVELIO_GPIO_DATA (default 17,18,27,22,23,24,25,4)" where it was not given.
std::string SettingWords(const char* variable, std::string_view text, bool isDefault);

// An I/O address as the messages write it: "0x378".
std::string HexAddress(unsigned address);
// A USB vendor or product id as lsusb writes it: "0403".
std::string HexId(int id);

// The note on standard error, once for each address, of an access to a port that a backend of
// the printer ports' lines does not serve.
class UnservedPorts {
 public:
  explicit UnservedPorts(const char* backend) : backend_(backend) {}
  // "Ravelio.DLL: the gpio backend serves the printer ports' data and status addresses (0x40 and
  // 0x42, ...); 0x300 reads 0 and writes nothing."
  void Note(uint16_t port);

 private:
  const char* backend_;
  std::set<uint16_t> noted_;
};

}  // namespace ravelio
