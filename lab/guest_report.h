// SPDX-License-Identifier: GPL-3.0-or-later
// What the lab's guest programs share: raw access to the emulated PC's ports, to check what the
// port library did, and the result lines the host reads off the serial console.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define LAB_RAW_PORTS 1
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lab {

// The guest programs write to I/O ports with raw instructions: on the host they would reach its
// real hardware. The lab's initramfs carries this file; nothing else does.
inline constexpr const char* kGuestMarker = "/lab/inside-the-lab-guest";

// Ends the process unless it runs inside the lab's guest.
inline void RefuseOutsideTheGuest(const char* program) {
  if (std::FILE* marker = std::fopen(kGuestMarker, "r")) {
    std::fclose(marker);
    return;
  }
  std::fprintf(stderr,
               "%s writes to I/O ports and runs only inside the hardware lab's emulated PC "
               "(ctest -R hardware_lab); %s is missing.\n",
               program, kGuestMarker);
  std::_Exit(2);
}

#ifdef LAB_RAW_PORTS
// Raw port access for the checks; the guest runs everything as root. False when refused.
inline bool GrantPorts(unsigned from, unsigned count) {
  if (ioperm(from, count, 1) == 0) return true;
  std::printf("LAB INFO ioperm(0x%X, %u) refused: %s\n", from, count, std::strerror(errno));
  return false;
}

// Each raw access asks for its port again: libieee1284 gives up the process's rights to the
// printer port's registers (ioperm off) while it looks for ports, rights this process had asked
// for itself. An access without the right would end the process.
inline uint8_t RawIn(uint16_t port) {
  if (ioperm(port, 1, 1) != 0) {
    std::printf("LAB INFO ioperm(0x%X) refused: %s\n", port, std::strerror(errno));
    return 0;
  }
  return inb(port);
}

inline void RawOut(uint16_t port, uint8_t value) {
  if (ioperm(port, 1, 1) != 0) {
    std::printf("LAB INFO ioperm(0x%X) refused: %s\n", port, std::strerror(errno));
    return;
  }
  outb(value, port);
}
#else
// A machine without I/O ports (the emulated Raspberry Pi): every raw access is refused.
inline bool GrantPorts(unsigned from, unsigned) {
  std::printf("LAB INFO no raw access to 0x%X: this machine has no I/O ports\n", from);
  return false;
}
inline uint8_t RawIn(uint16_t) {
  return 0;
}
inline void RawOut(uint16_t, uint8_t) {}
#endif

// Tallies one process's checks. The host wants one PASS line per case and no FAIL line.
class Report {
 public:
  // A case passes when every check in it held; Fail() notes why a check did not.
  void Begin(const char* name) {
    name_ = name;
    failures_.clear();
  }
  void Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!failures_.empty()) failures_ += "; ";
    failures_ += text;
  }
  void Check(bool held, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    if (held) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Fail("%s", text);
  }
  // Prints the case's line; the detail goes with a pass.
  void End(const std::string& detail = {}) {
    if (failures_.empty()) {
      std::printf("LAB PASS %s%s%s\n", name_.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    } else {
      std::printf("LAB FAIL %s: %s\n", name_.c_str(), failures_.c_str());
      ++failed_;
    }
    std::fflush(stdout);
  }
  // The process's exit status: 0 when every case passed.
  int Status() const { return failed_ == 0 ? 0 : 1; }

 private:
  std::string name_;
  std::string failures_;
  int failed_ = 0;
};

// Each line of a message as an INFO line, so that a multi-line text stays readable in the log.
inline void Info(const std::string& label, const std::string& text) {
  size_t start = 0;
  // A last newline ends the last line; it starts no empty one.
  while (start < text.size() || (start == 0 && text.empty())) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    std::printf("LAB INFO %s: %s\n", label.c_str(), line.c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::fflush(stdout);
}

}  // namespace lab
