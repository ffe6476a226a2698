// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/parport_backend.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "ravelio/runtime_library.h"

namespace ravelio {

namespace {

// Serves port reads and writes through libieee1284, which is loaded at run time.
// MakeParportBackend lists the ports, opens and claims each one that has a 16-bit I/O address, and
// hands the list with the claimed ports to a ParportBackend. In and Out then match an address
// against each claimed base (data) and the address above it (status). The claimed entries point
// into the library's list, so the list has to outlive them. A port that refuses is reported and
// left out; the whole backend fails only when no port is left.
std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", value);
  return text;
}

// The file name is added only where the library gives one, as in "0x378 (/dev/parport0)".
std::string PortName(const parport* port) {
  std::string name = Hex(port->base_addr);
  if (port->filename) name += std::string(" (") + port->filename + ")";
  return name;
}

// libieee1284's result codes in words; errno says more when the system refused.
std::string Describe(int result, int savedErrno) {
  std::string text;
  switch (result) {
    case E1284_NOTAVAIL:
      text = "not available on this system";
      break;
    case E1284_NOMEM:
      text = "out of memory";
      break;
    case E1284_INIT:
      text = "the device cannot be opened";
      break;
    case E1284_SYS:
      text = "the system refused";
      break;
    case E1284_INVALIDPORT:
      text = "invalid port";
      break;
    case E1284_NOTIMPL:
      text = "not implemented by libieee1284";
      break;
    default:
      text = "libieee1284 error " + std::to_string(result);
      break;
  }
  // A savedErrno of 0 adds nothing. The callers clear errno before the library call and save it
  // right after, because building the message could change it.
  if (savedErrno != 0) text += std::string(" (") + std::strerror(savedErrno) + ")";
  if (savedErrno == EACCES || savedErrno == EPERM) {
    text += "; the user needs read and write access to /dev/parport* (the lp group)";
  }
  return text;
}

// A folder that cannot be opened counts as no ports. The seven characters compared are the prefix
// "parport", so parport0 matches and the folder's "default" entry does not.
bool KernelListsPorts() {
  DIR* folder = opendir("/proc/sys/dev/parport");
  if (!folder) return false;
  bool found = false;
  while (const dirent* entry = readdir(folder)) {
    if (std::strncmp(entry->d_name, "parport", 7) == 0) found = true;
  }
  closedir(folder);
  return found;
}

// Owns the port list and the claims on its ports until it is destroyed. It has no lock of its own
// and relies on its caller to let one call in at a time.
class ParportBackend final : public Backend {
 public:
  struct Claimed {
    // Points into the port list, so it is valid only until freePorts.
    parport* port;
    uint16_t base;
    // What In gives when the data lines cannot be read back; 0 until the first write.
    uint8_t lastData = 0;
  };

  // Takes over the list and the claims: the structure is copied but the ports behind it are
  // shared, so the caller must not free its own copy.
  ParportBackend(const Ieee1284Calls& calls, parport_list list, std::vector<Claimed> claimed)
      : calls_(calls), list_(list), claimed_(std::move(claimed)) {}

  // Each port is released before it is closed, and the list goes last because the port pointers
  // lead into it.
  ~ParportBackend() override {
    for (const Claimed& c : claimed_) {
      calls_.release(c.port);
      calls_.close(c.port);
    }
    calls_.freePorts(&list_);
  }

  uint16_t In(uint16_t address) override {
    for (Claimed& c : claimed_) {
      if (address == c.base) {
        // A port that cannot read its data lines back still knows what it last put there.
        const int data = calls_.readData(c.port);
        return data >= 0 ? static_cast<uint8_t>(data) : c.lastData;
      }
      // The sum is an int, so a base of 0xFFFF gives 0x10000, which matches no address, instead of
      // wrapping to 0.
      if (address == c.base + 1) return RawStatusByte(calls_.readStatus(c.port));
    }
    NoteUnknown(address);
    return 0;
  }

  void Out(uint16_t address, uint8_t value) override {
    for (Claimed& c : claimed_) {
      if (address == c.base) {
        calls_.writeData(c.port, value);
        // writeData returns no result, so the value is remembered whether or not the port took it.
        c.lastData = value;
        return;
      }
      if (address == c.base + 1) return;  // the status register cannot be written
    }
    NoteUnknown(address);
  }

 private:
  void NoteUnknown(uint16_t address) {
    // In and Out share this set: an address that was read and then written is reported once.
    if (!unknown_.insert(address).second) return;
    std::string known;
    for (const Claimed& c : claimed_) known += (known.empty() ? "" : ", ") + Hex(c.base);
    std::fprintf(stderr,
                 "Ravelio.DLL: no printer port answers at %s (the claimed ports are at %s); "
                 "writes there do nothing and reads give 0.\n",
                 Hex(address).c_str(), known.c_str());
  }

  Ieee1284Calls calls_;
  parport_list list_;
  std::vector<Claimed> claimed_;
  std::set<uint16_t> unknown_;
};

}  // namespace

// The results of the single Bind calls are not looked at; Ready is the one check for all of them,
// and no call may be used before it succeeds.
std::unique_ptr<const Ieee1284Calls> LoadIeee1284Calls(const char* soname, std::string& error) {
  RuntimeLibrary library(soname, "parport", "libieee1284", "libieee1284-3");
  auto calls = std::make_unique<Ieee1284Calls>();
  library.Bind(calls->findPorts, "ieee1284_find_ports");
  library.Bind(calls->freePorts, "ieee1284_free_ports");
  library.Bind(calls->open, "ieee1284_open");
  library.Bind(calls->close, "ieee1284_close");
  library.Bind(calls->claim, "ieee1284_claim");
  library.Bind(calls->release, "ieee1284_release");
  library.Bind(calls->readData, "ieee1284_read_data");
  library.Bind(calls->writeData, "ieee1284_write_data");
  library.Bind(calls->readStatus, "ieee1284_read_status");
  if (!library.Ready(error)) return nullptr;
  // The one entry that does not come from the library; MakeParportBackend calls it first.
  calls->kernelListsPorts = KernelListsPorts;
  // The library stays loaded while this code is: the backend keeps ports open through it.
  library.KeepLoaded();
  return calls;
}

// Both statics live as long as the process, so the load is tried once. After a failure each later
// call returns nullptr with the same stored message and does not try again.
const Ieee1284Calls* SystemIeee1284Calls(std::string& error) {
  static std::string loadError;
  static const std::unique_ptr<const Ieee1284Calls> calls =
      LoadIeee1284Calls("libieee1284.so.3", loadError);
  if (!calls) error = loadError;
  return calls.get();
}

uint8_t RawStatusByte(int libraryStatus) {
  // Without this test an error of -1 would pass through the XOR and come out as 0x7F, a plausible
  // status.
  if (libraryStatus < 0) return 0;
  // Flips back the bit the library inverts: 0x58 from the library becomes 0xD8 on the wire side.
  return static_cast<uint8_t>((libraryStatus ^ S1284_INVERTED) & 0xFF);
}

std::unique_ptr<Backend> MakeParportBackend(const Ieee1284Calls& calls, std::string& error) {
  const std::string prefix = "RAVELIO_BACKEND=parport: ";
  // Without the kernel's list libieee1284 guesses 0x378, 0x278 and 0x3BC and would reach them
  // through raw I/O: that pokes addresses where nobody saw a port.
  if (!calls.kernelListsPorts()) {
    error = prefix +
            "this machine has no printer port that the kernel knows (/proc/sys/dev/parport "
            "lists none). On a PC with a printer port, the modules parport_pc and ppdev drive it "
            "(sudo modprobe parport_pc ppdev); other machines, a Raspberry Pi among them, have "
            "none: there the gpio and ftdi backends drive lamps.";
    return nullptr;
  }
  parport_list list{};
  errno = 0;
  if (const int result = calls.findPorts(&list, 0); result != E1284_OK) {
    const int why = errno;
    error = prefix + "libieee1284 cannot list the printer ports: " + Describe(result, why) + ".";
    return nullptr;
  }
  std::vector<ParportBackend::Claimed> claimed;
  std::string refusals;
  for (int i = 0; i < list.portc; ++i) {
    parport* port = list.portv[i];
    // This range check is what lets the base be narrowed to uint16_t below without loss.
    if (port->base_addr == 0 || port->base_addr > 0xFFFF) continue;  // no I/O address to call
    int capabilities = 0;
    errno = 0;
    // Exclusive: with lp bound to the port the claim fails at once instead of waiting for lp, and
    // lp cannot break in while the port is held for the whole run.
    int result = calls.open(port, F1284_EXCL, &capabilities);
    if (result != E1284_OK) {
      const int why = errno;
      refusals += "\n  " + PortName(port) + ": cannot be opened: " + Describe(result, why);
      continue;
    }
    errno = 0;
    result = calls.claim(port);
    if (result != E1284_OK) {
      const int why = errno;
      refusals += "\n  " + PortName(port) +
                  ": cannot be claimed (is the lp driver bound to it?): " + Describe(result, why);
      // The port is open but will not be in claimed, so the destructor would never close it.
      calls.close(port);
      continue;
    }
    claimed.push_back({port, static_cast<uint16_t>(port->base_addr)});
  }
  // With no refusals either, the list was empty or held only ports without a usable address.
  if (claimed.empty()) {
    error = prefix + (refusals.empty() ? "libieee1284 finds no printer port with an I/O address."
                                       : "no printer port can be used:" + refusals);
    // No backend takes the list over on this path, so it is freed here.
    calls.freePorts(&list);
    return nullptr;
  }
  if (!refusals.empty()) {
    std::fprintf(stderr, "Ravelio.DLL: some printer ports are left out:%s\n", refusals.c_str());
  }
  // From here on the backend frees the list and gives up the ports.
  return std::make_unique<ParportBackend>(calls, list, std::move(claimed));
}

std::unique_ptr<Backend> MakeParportBackend(const Host&, std::string& error) {
  const Ieee1284Calls* calls = SystemIeee1284Calls(error);
  if (!calls) return nullptr;
  return MakeParportBackend(*calls, error);
}

}  // namespace ravelio
