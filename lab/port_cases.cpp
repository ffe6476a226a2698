// SPDX-License-Identifier: GPL-3.0-or-later
// The port library's real backends on the emulated PC's printer port, checked against raw port
// instructions. One process serves one backend (the library chooses it once, from
// RAVELIO_BACKEND), so the guest runs this once per case group:
//   lab_ports latch       the data and status registers at 0x378 (either backend)
//   lab_ports lp-holds    parport backend while the lp driver is bound to the port
//   lab_ports no-device   ioport backend on addresses where the PC has no device
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "lab/guest_report.h"
#include "ravelio/ravelio.h"

namespace {

constexpr uint16_t kData = 0x378;
constexpr uint16_t kStatus = 0x379;

std::string Backend() {
  const char* name = std::getenv("RAVELIO_BACKEND");
  return name ? name : "sim";
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// True when this process holds the kernel driver's device open: the parport backend must reach
// the port through ppdev, not through raw instructions of its own.
bool HoldsParportDevice() {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return false;
  bool found = false;
  while (const dirent* entry = readdir(fds)) {
    char target[256] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).rfind("/dev/parport", 0) == 0) {
      found = true;
    }
  }
  closedir(fds);
  return found;
}

int Latch(lab::Report& report) {
  const std::string backend = Backend();
  const char* status = RavelioStatus();
  if (status) lab::Info(backend + " notice", status);

  report.Begin((backend + "_serves").c_str());
  report.Check(status == nullptr, "the backend runs unplugged");
  if (backend == "parport") {
    report.Check(HoldsParportDevice(), "no /dev/parport* open: the port is not reached via ppdev");
  }
  report.End();

  report.Begin((backend + "_out_reaches_latch").c_str());
  int wrong = 0;
  for (int v = 0; v <= 255; ++v) {
    OutB(static_cast<int16_t>(kData), static_cast<int16_t>(v));
    const uint8_t seen = lab::RawIn(kData);
    if (seen != v && wrong++ < 4)
      report.Fail("OutB %s, inb reads %s", Hex(v).c_str(), Hex(seen).c_str());
  }
  report.End("OutB(0x378, v) then inb(0x378) gives v for v = 0 to 255");

  report.Begin((backend + "_raw_out_reads_back").c_str());
  wrong = 0;
  for (int v = 255; v >= 0; --v) {
    lab::RawOut(kData, static_cast<uint8_t>(v));
    const int16_t seen = InpB(static_cast<int16_t>(kData));
    if (seen != v && wrong++ < 4) report.Fail("outb %s, InpB gives %d", Hex(v).c_str(), seen);
  }
  report.End("outb(v, 0x378) then InpB(0x378) gives v for v = 255 down to 0");

  // The status register of a printer port with nothing attached; reading it can change it on a
  // real card, so the library's read is bracketed by two raw ones.
  report.Begin((backend + "_status_is_raw").c_str());
  const uint8_t before = lab::RawIn(kStatus);
  const int16_t library = InpB(static_cast<int16_t>(kStatus));
  const uint8_t after = lab::RawIn(kStatus);
  report.Check(before == after, "the raw status changed between reads: %s, then %s",
               Hex(before).c_str(), Hex(after).c_str());
  report.Check(library == before, "InpB(0x379) gives %s, the register holds %s",
               Hex(static_cast<unsigned>(library)).c_str(), Hex(before).c_str());
  report.End("InpB(0x379) = inb(0x379) = " + Hex(before));

  struct Wide {
    int16_t value;
    uint8_t low;
  };
  const std::vector<Wide> wide = {
      {0x1AB, 0xAB}, {0x7F55, 0x55}, {-1, 0xFF}, {-256, 0x00}, {0x100, 0x00}};
  report.Begin((backend + "_low_byte_only").c_str());
  std::string shown;
  for (const Wide& w : wide) {
    lab::RawOut(kData, static_cast<uint8_t>(~w.low));
    OutB(static_cast<int16_t>(kData), w.value);
    const uint8_t seen = lab::RawIn(kData);
    report.Check(seen == w.low, "OutB(0x378, %d) leaves %s, not %s", w.value, Hex(seen).c_str(),
                 Hex(w.low).c_str());
    shown += (shown.empty() ? "" : ", ") + std::to_string(w.value) + " -> " + Hex(seen);
  }
  report.End(shown);
  return report.Status();
}

int LpHolds(lab::Report& report) {
  report.Begin("parport_refused_while_lp_holds");
  constexpr uint8_t kBefore = 0x5A;
  lab::RawOut(kData, kBefore);
  const auto t0 = std::chrono::steady_clock::now();
  const char* status = RavelioStatus();
  const auto t1 = std::chrono::steady_clock::now();
  OutB(static_cast<int16_t>(kData), 0xA5);
  OutB(static_cast<int16_t>(kData), 0x00);
  const uint8_t latch = lab::RawIn(kData);
  const std::string text = status ? status : "";
  report.Check(status != nullptr, "the parport backend served while lp holds the port");
  // The message must name the port and the driver that holds it.
  report.Check(text.find("0x378") != std::string::npos, "the message does not name 0x378");
  report.Check(text.find("lp") != std::string::npos, "the message does not name lp");
  report.Check(latch == kBefore, "the latch holds %s after the refused writes, not %s",
               Hex(latch).c_str(), Hex(kBefore).c_str());
  report.Check(!HoldsParportDevice(), "a refused backend still holds /dev/parport*");
  lab::Info("lp-holds notice", text);
  const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  char detail[96];
  std::snprintf(detail, sizeof detail, "refused in %.1f ms (guest clock), latch stays %s", ms,
                Hex(latch).c_str());
  report.End(detail);
  return report.Status();
}

int NoDevice(lab::Report& report) {
  report.Begin("ioport_no_device_reads_bus");
  const char* status = RavelioStatus();
  report.Check(status == nullptr, "the ioport backend runs unplugged: %s", status ? status : "");
  std::string shown;
  // portprobe's PC-98 addresses: nothing answers there on this machine.
  for (const uint16_t port : {0x1D0, 0x2D0}) {
    if (!lab::GrantPorts(port, 1)) report.Fail("no raw access to 0x%X", port);
    const uint8_t bus = lab::RawIn(port);
    const int16_t first = InpB(static_cast<int16_t>(port));
    OutB(static_cast<int16_t>(port), 0x55);
    const int16_t again = InpB(static_cast<int16_t>(port));
    report.Check(first == bus && again == bus, "0x%X: inb gives %s, InpB %d and after OutB %d",
                 port, Hex(bus).c_str(), first, again);
    shown += (shown.empty() ? "" : ", ") + Hex(port) + " reads " + Hex(bus);
  }
  report.End(shown);
  return report.Status();
}

}  // namespace

int main(int argc, char** argv) {
  lab::RefuseOutsideTheGuest("lab_ports");
  const std::string mode = argc > 1 ? argv[1] : "";
  lab::Report report;
  if (!lab::GrantPorts(kData, 3)) {
    std::printf("LAB FAIL lab_ports_%s: no raw access to the printer port\n", mode.c_str());
    return 1;
  }
  if (mode == "latch") return Latch(report);
  if (mode == "lp-holds") return LpHolds(report);
  if (mode == "no-device") return NoDevice(report);
  std::printf("LAB FAIL lab_ports: unknown mode '%s'\n", mode.c_str());
  return 2;
}
