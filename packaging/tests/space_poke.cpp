// SPDX-License-Identifier: GPL-3.0-or-later
// Writes bytes to ports through Ravelio.DLL, bound as the programs bind it, and reads each back:
//   space_poke PORT=BYTE...      (hexadecimal, e.g. 378=A5)
// Prints "PORT=BYTE read BYTE" a line and ends with 1 when a byte did not read back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/portio.h"

namespace {

bool ParseHex(const std::string& text, unsigned long most, unsigned long& value) {
  char* end = nullptr;
  value = std::strtoul(text.c_str(), &end, 16);
  return !text.empty() && *end == '\0' && value <= most;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: space_poke PORT=BYTE...   (hexadecimal)\n");
    return 2;
  }
  PortLibrary library({ORVALD_BIN_DIR "/Ravelio.DLL"});
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string pair = argv[i];
    const std::size_t equals = pair.find('=');
    unsigned long port = 0;
    unsigned long byte = 0;
    if (equals == std::string::npos || !ParseHex(pair.substr(0, equals), 0xFFFF, port) ||
        !ParseHex(pair.substr(equals + 1), 0xFF, byte)) {
      std::fprintf(stderr, "space_poke: %s is not PORT=BYTE in hexadecimal\n", argv[i]);
      return 2;
    }
    library.OutB(static_cast<int16_t>(port), static_cast<int16_t>(byte));
    const unsigned read = static_cast<unsigned>(library.InpB(static_cast<int16_t>(port))) & 0xFF;
    std::printf("%lX=%02lX read %02X\n", port, byte, read);
    if (read != byte) status = 1;
  }
  return status;
}
