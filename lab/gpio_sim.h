// SPDX-License-Identifier: GPL-3.0-or-later
// The far side of the guest's gpio-sim chip, in sysfs: what each line carries, and a pull that
// moves an input line as a switch would. guest_init.sh makes the chip and sets LAB_GPIO_SIM to
// its folder.
#pragma once

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

namespace lab {

// The library's default data lines, bit 0 first, and its switch line.
inline constexpr std::array<unsigned, 8> kGpioDefaultData = {17, 18, 27, 22, 23, 24, 25, 4};
inline constexpr unsigned kGpioDefaultSwitch = 5;

inline std::string SimFile(unsigned line, const char* attribute) {
  const char* sim = std::getenv("LAB_GPIO_SIM");
  return std::string(sim ? sim : "/nonexistent") + "/sim_gpio" + std::to_string(line) + "/" +
         attribute;
}

// What the line carries: 0 or 1, -1 when it cannot be read.
inline int SimValue(unsigned line) {
  std::ifstream file(SimFile(line, "value"));
  int value = -1;
  file >> value;
  return file ? value : -1;
}

// The byte the eight lines carry, bit 0 on the first; -1 when one cannot be read.
inline int SimByte(const std::array<unsigned, 8>& lines = kGpioDefaultData) {
  int byte = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    const int value = SimValue(lines[bit]);
    if (value < 0) return -1;
    byte |= value << bit;
  }
  return byte;
}

// Moves an input line as a switch would: to ground ("pull-down") or let go ("pull-up").
inline bool SimPull(unsigned line, bool toGround) {
  std::ofstream file(SimFile(line, "pull"));
  file << (toGround ? "pull-down" : "pull-up");
  file.flush();
  return static_cast<bool>(file);
}

}  // namespace lab
