// SPDX-License-Identifier: GPL-3.0-or-later
// The far side of the guest's GPIO lines: what each line carries, and a pull that moves an input
// line as a switch would. On the emulated PC, the gpio-sim chip's sysfs folder, which
// guest_init.sh makes and names in LAB_GPIO_SIM. On the emulated Raspberry Pi (LAB_PI_PINS set),
// the host, which reads and drives the SoC's GPIO registers through QEMU's qtest socket: the guest
// asks on the console ("LAB PINS?", "LAB DRIVE line 0|1") and reads the answer on it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace lab {

// The library's default data lines, bit 0 first, and its switch line.
inline constexpr std::array<unsigned, 8> kGpioDefaultData = {17, 18, 27, 22, 23, 24, 25, 4};
inline constexpr unsigned kGpioDefaultSwitch = 5;

inline bool OnThePi() {
  return std::getenv("LAB_PI_PINS") != nullptr;
}

// The registers the host read: GPLEV0 (levels of lines 0 to 31) and GPFSEL0 to GPFSEL2 (three
// bits of function a line, 001 an output, for lines 0 to 29).
struct PiPins {
  bool read = false;
  uint32_t level = 0;
  uint32_t function[3] = {};

  bool Output(unsigned line) const { return ((function[line / 10] >> (3 * (line % 10))) & 7) == 1; }
  int Level(unsigned line) const { return static_cast<int>((level >> line) & 1); }
};

// One question to the host and its one-line answer.
inline std::string AskHost(const std::string& question) {
  std::printf("LAB %s\n", question.c_str());
  std::fflush(stdout);
  char answer[256] = {};
  if (!std::fgets(answer, sizeof answer, stdin)) return {};
  std::string text = answer;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

inline PiPins ReadPiPins() {
  PiPins pins;
  unsigned level = 0;
  unsigned f0 = 0;
  unsigned f1 = 0;
  unsigned f2 = 0;
  pins.read = std::sscanf(AskHost("PINS?").c_str(), "PINS %x %x %x %x", &level, &f0, &f1, &f2) == 4;
  pins.level = level;
  pins.function[0] = f0;
  pins.function[1] = f1;
  pins.function[2] = f2;
  return pins;
}

inline std::string SimFile(unsigned line, const char* attribute) {
  const char* sim = std::getenv("LAB_GPIO_SIM");
  return std::string(sim ? sim : "/nonexistent") + "/sim_gpio" + std::to_string(line) + "/" +
         attribute;
}

// What the line carries: 0 or 1, -1 when it cannot be read.
inline int SimValue(unsigned line) {
  if (OnThePi()) {
    const PiPins pins = ReadPiPins();
    return pins.read && line < 30 ? pins.Level(line) : -1;
  }
  std::ifstream file(SimFile(line, "value"));
  int value = -1;
  file >> value;
  return file ? value : -1;
}

// The byte the eight lines carry, bit 0 on the first; -1 when one cannot be read. On the Pi a
// line that is no output counts as unreadable: a released line keeps its last level.
inline int SimByte(const std::array<unsigned, 8>& lines = kGpioDefaultData) {
  int byte = 0;
  if (OnThePi()) {
    const PiPins pins = ReadPiPins();
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (!pins.read || lines[bit] >= 30 || !pins.Output(lines[bit])) return -1;
      byte |= pins.Level(lines[bit]) << bit;
    }
    return byte;
  }
  for (unsigned bit = 0; bit < 8; ++bit) {
    const int value = SimValue(lines[bit]);
    if (value < 0) return -1;
    byte |= value << bit;
  }
  return byte;
}

// Moves an input line as a switch would: to ground ("pull-down") or let go ("pull-up").
inline bool SimPull(unsigned line, bool toGround) {
  if (OnThePi()) {
    return AskHost("DRIVE " + std::to_string(line) + (toGround ? " 0" : " 1")) == "DONE";
  }
  std::ofstream file(SimFile(line, "pull"));
  file << (toGround ? "pull-down" : "pull-up");
  file.flush();
  return static_cast<bool>(file);
}

}  // namespace lab
