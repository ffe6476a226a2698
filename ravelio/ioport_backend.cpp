// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/ioport_backend.h"

#include <sys/io.h>

#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/raised_rights.h"

namespace ravelio {

namespace {

// ioperm reaches the ports below this; the rest need iopl.
constexpr unsigned kIopermLimit = 0x400;
// Ports are granted in aligned blocks, so that a printer port's registers come together.
constexpr unsigned kBlock = 8;
// A port the process may always be given when it has the right at all (the POST diagnostic port).
constexpr unsigned long kProbePort = 0x80;

// The kernel puts square brackets around the mode in force, as in "none [integrity]
// confidentiality", so the brackets are part of the search. When the file is missing or
// unreadable, state stays empty and the answer is false.
bool KernelLockedDown() {
  std::ifstream lockdown("/sys/kernel/security/lockdown");
  std::string state;
  std::getline(lockdown, state);
  return state.find("[integrity]") != std::string::npos ||
         state.find("[confidentiality]") != std::string::npos;
}

// Takes errno as a saved value because reading the lockdown file on the way can change it.
std::string WhyRefused(int savedErrno) {
  std::string text = std::strerror(savedErrno);
  if (savedErrno == EPERM) {
    text += KernelLockedDown()
                ? "; the kernel is locked down, which forbids raw port access"
                : "; raw port access needs the CAP_SYS_RAWIO capability, and a kernel that is not "
                  "locked down";
  } else if (savedErrno == ENOSYS) {
    text += "; this kernel offers no raw port access";
  }
  return text;
}

// The ports a program took before it gave up its right; false on a list it did not write.
bool ReadPortsTaken(std::string_view text, std::bitset<0x10000>& ports) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string one(text.substr(0, comma));
    char* end = nullptr;
    const unsigned long port = std::strtoul(one.c_str(), &end, 16);
    if (one.empty() || *end || port > 0xFFFF) return false;
    ports.set(port);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return true;
}

class IoportBackend final : public Backend {
 public:
  explicit IoportBackend(const PortIoCalls& calls) : calls_(calls) {}
  IoportBackend(const PortIoCalls& calls, const std::bitset<0x10000>& taken, std::string takenText)
      : calls_(calls), gaveUp_(true), taken_(taken), takenText_(std::move(takenText)) {}

  uint16_t In(uint16_t port) override { return Granted(port) ? calls_.in(port) : 0; }
  void Out(uint16_t port, uint8_t value) override {
    if (Granted(port)) calls_.out(port, value);
  }

 private:
  bool Granted(uint16_t port) {
    if (gaveUp_) return TakenAtStart(port);
    if (port >= kIopermLimit) {
      if (!highTried_) {
        highTried_ = true;
        highGranted_ = calls_.iopl(3) == 0;
        if (!highGranted_) Refused("ports from 0x400 up (iopl)", errno);
      }
      return highGranted_;
    }
    const unsigned block = port / kBlock;
    if (!lowTried_[block]) {
      lowTried_[block] = true;
      lowGranted_[block] = calls_.ioperm(block * kBlock, kBlock, 1) == 0;
      const int savedErrno = errno;
      if (!lowGranted_[block]) {
        char what[48];
        std::snprintf(what, sizeof what, "ports 0x%X to 0x%X (ioperm)", block * kBlock,
                      block * kBlock + kBlock - 1);
        Refused(what, savedErrno);
      }
    }
    return lowGranted_[block];
  }

  // Without the right, the kernel grants nothing more: the ports taken at start are all there is.
  bool TakenAtStart(uint16_t port) {
    if (taken_[port]) return true;
    const unsigned block = port / kBlock;
    const bool low = block < lowTried_.size();
    if (low ? !lowTried_[block] : !highTried_) {
      if (low)
        lowTried_[block] = true;
      else
        highTried_ = true;
      std::fprintf(stderr,
                   "Ravelio.DLL: no access to port 0x%X: the program took only the ports %s at "
                   "its start and then gave up the right to others; writes there do nothing and "
                   "reads give 0.\n",
                   port, takenText_.c_str());
    }
    return false;
  }

  static void Refused(const char* what, int savedErrno) {
    std::fprintf(stderr,
                 "Ravelio.DLL: no access to %s: %s; writes there do nothing and reads give 0.\n",
                 what, WhyRefused(savedErrno).c_str());
  }

  PortIoCalls calls_;
  bool gaveUp_ = false;
  std::bitset<0x10000> taken_;
  std::string takenText_;
  // One bit per block: 0x400 / 8 = 128 blocks.
  std::bitset<kIopermLimit / kBlock> lowTried_, lowGranted_;
  bool highTried_ = false;
  bool highGranted_ = false;
};

uint8_t SystemIn(uint16_t port) {
  return inb(port);
}
void SystemOut(uint16_t port, uint8_t value) {
  // outb takes the value first and the port second, the reverse of this table's order.
  outb(value, port);
}
int SystemIoperm(unsigned long from, unsigned long count, int on) {
  return ioperm(from, count, on);
}
int SystemIopl(int level) {
  return iopl(level);
}

}  // namespace

const PortIoCalls& SystemPortIoCalls() {
  static const PortIoCalls calls = {SystemIoperm, SystemIopl, SystemIn, SystemOut};
  return calls;
}

std::unique_ptr<Backend> MakeIoportBackend(const PortIoCalls& calls, std::string& error) {
  // Asking for one harmless port and giving it back tells whether any grant can succeed.
  errno = 0;
  if (calls.ioperm(kProbePort, 1, 1) != 0) {
    error = "RAVELIO_BACKEND=ioport: this process may not use I/O ports: " + WhyRefused(errno) +
            ". A printer port is reachable without it through RAVELIO_BACKEND=parport.";
    return nullptr;
  }
  // The probe's grant is not entered in lowGranted_, so a later use of port 0x80 asks for its
  // whole block like any other.
  calls.ioperm(kProbePort, 1, 0);
  return std::make_unique<IoportBackend>(calls);
}

std::unique_ptr<Backend> MakeIoportBackend(const PortIoCalls& calls, std::string_view takenAtStart,
                                           std::string& error) {
  std::bitset<0x10000> taken;
  if (!ReadPortsTaken(takenAtStart, taken) || taken.none()) {
    error =
        "RAVELIO_BACKEND=ioport: this program gave up its right to I/O ports at its start "
        "and had taken none before (its first line on standard error says why). A printer "
        "port is reachable without it through RAVELIO_BACKEND=parport.";
    return nullptr;
  }
  return std::make_unique<IoportBackend>(calls, taken, std::string(takenAtStart));
}

std::unique_ptr<Backend> MakeIoportBackend(const Host&, std::string& error) {
  // The program's own record, set after it cut its environment: in a process with raised rights
  // no caller's value survives that cut, and elsewhere none is read.
  if (platform::RaisedRights()) {
    if (const char* taken = std::getenv(platform::kPortsTakenAtStart))
      return MakeIoportBackend(SystemPortIoCalls(), taken, error);
  }
  return MakeIoportBackend(SystemPortIoCalls(), error);
}

}  // namespace ravelio
