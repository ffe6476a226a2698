// SPDX-License-Identifier: GPL-3.0-or-later
// A USB board with an FTDI chip in asynchronous bit-bang mode, through libftdi1. A chip with two
// channels stands for a printer port: channel A's eight pins are the data lines, channel B's the
// status lines. A chip with one channel has the data lines alone.
#include "ravelio/ftdi_backend.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "common/printer_ports.h"
#include "ravelio/runtime_library.h"

namespace ravelio {

namespace {

constexpr int kFtdiVendor = 0x0403;
// The product ids of the families the backend looks for when no board is named.
struct Family {
  int product;
  const char* name;
};
constexpr Family kFamilies[] = {
    {0x6001, "FT232R"}, {0x6010, "FT2232"}, {0x6011, "FT4232H"}, {0x6014, "FT232H"}};

// A board that went away is looked for again at most this often.
constexpr int64_t kRetryMs = 1000;
// libftdi waits 5 s for a transfer; a board that stops answering should not stall a program
// that long at every call.
constexpr int kTransferTimeoutMs = 1000;

constexpr const char* kPrefix = "RAVELIO_BACKEND=ftdi: ";
constexpr const char* kRuleFix =
    "Install the udev rule 70-orvald-ftdi.rules, which gives FTDI boards to the user at the "
    "seat: the Debian package puts it in /usr/lib/udev/rules.d; from a checkout, sudo cp "
    "packaging/udev/70-orvald-ftdi.rules /etc/udev/rules.d/ && sudo udevadm control --reload. "
    "Then unplug the board and plug it in again.";

const char* FamilyOf(int vendor, int product) {
  if (vendor != kFtdiVendor) return nullptr;
  for (const Family& family : kFamilies) {
    if (family.product == product) return family.name;
  }
  return nullptr;
}

const char* ChipName(ftdi_chip_type type) {
  switch (type) {
    case TYPE_AM:
      return "FT8U232AM";
    case TYPE_BM:
      return "FT232BM";
    case TYPE_2232C:
      return "FT2232C/D";
    case TYPE_R:
      return "FT232R";
    case TYPE_2232H:
      return "FT2232H";
    case TYPE_4232H:
      return "FT4232H";
    case TYPE_232H:
      return "FT232H";
    case TYPE_230X:
      return "FT-X";
  }
  return "FTDI chip";
}

bool HasTwoChannels(ftdi_chip_type type) {
  return type == TYPE_2232C || type == TYPE_2232H || type == TYPE_4232H;
}

std::string Hex4(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
  return text;
}

std::string HexPort(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string NodeOf(int bus, int address) {
  char text[32];
  std::snprintf(text, sizeof text, "/dev/bus/usb/%03d/%03d", bus, address);
  return text;
}

// The bit that the switch sets in the status port at address; -1 when it is no status port.
int SwitchBitAt(uint16_t address) {
  for (const PrinterPort& port : kPrinterPorts) {
    const StatusLine line = StatusLineOf(port.address);
    if (static_cast<uint16_t>(line.port) == address) return line.bit;
  }
  return -1;
}

bool IsDataAddress(uint16_t address) {
  return FindPrinterPort(address) != nullptr;
}

std::string ServedAddresses() {
  std::string data;
  std::string status;
  for (const PrinterPort& port : kPrinterPorts) {
    data += (data.empty() ? "" : ", ") + HexPort(static_cast<uint16_t>(port.address));
    status += (status.empty() ? "" : ", ") +
              HexPort(static_cast<uint16_t>(StatusLineOf(port.address).port));
  }
  return "the data ports " + data + " and the status ports " + status;
}

// The Japanese line of this backend's messages, as its row of the table has it.
std::string_view Summary() {
  for (const BackendRow& row : BackendRows()) {
    if (row.name == "ftdi") return row.summary;
  }
  return {};
}

// ---- The system's answers ----

std::string ReadLine(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return {};
  char text[256] = {};
  const bool read = std::fgets(text, sizeof text, file) != nullptr;
  std::fclose(file);
  if (!read) return {};
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string SysfsKernelDriver(int bus, int address, int interfaceNumber) {
  const std::string root = "/sys/bus/usb/devices/";
  DIR* folder = opendir(root.c_str());
  if (!folder) return {};
  std::string device;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) names.push_back(entry->d_name);
  closedir(folder);
  for (const std::string& name : names) {
    if (name.find(':') != std::string::npos || name[0] == '.') continue;
    if (std::atoi(ReadLine(root + name + "/busnum").c_str()) == bus &&
        std::atoi(ReadLine(root + name + "/devnum").c_str()) == address) {
      device = name;
    }
  }
  if (device.empty()) return {};
  // Its interfaces are DEVICE:CONFIGURATION.INTERFACE.
  const std::string suffix = "." + std::to_string(interfaceNumber);
  for (const std::string& name : names) {
    if (name.rfind(device + ":", 0) != 0 || name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    char target[512] = {};
    if (readlink((root + name + "/driver").c_str(), target, sizeof target - 1) <= 0) return {};
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
  }
  return {};
}

std::string ProcNodeHolders(const std::string& node) {
  std::string holders;
  DIR* processes = opendir("/proc");
  if (!processes) return {};
  const std::string self = std::to_string(getpid());
  while (const dirent* process = readdir(processes)) {
    const std::string pid = process->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) {
      continue;
    }
    const std::string fds = "/proc/" + pid + "/fd";
    DIR* folder = opendir(fds.c_str());
    if (!folder) continue;  // another user's program
    bool holds = false;
    while (const dirent* fd = readdir(folder)) {
      char target[256] = {};
      if (readlink((fds + "/" + fd->d_name).c_str(), target, sizeof target - 1) > 0 &&
          node == target) {
        holds = true;
      }
    }
    closedir(folder);
    if (holds) {
      holders +=
          (holders.empty() ? "" : ", ") + pid + " (" + ReadLine("/proc/" + pid + "/comm") + ")";
    }
  }
  closedir(processes);
  return holders;
}

std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user ? user->pw_name : "uid " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry ? entry->gr_name : "gid " + std::to_string(gid);
}

std::string StatNodeRefusal(const std::string& node) {
  if (access(node.c_str(), R_OK | W_OK) == 0) return {};
  const int why = errno;
  struct stat info {};
  if (stat(node.c_str(), &info) != 0) {
    return node + " cannot be reached (" + std::strerror(why) + ")";
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
  std::string who;
  if (info.st_mode & S_IWUSR) who = UserName(info.st_uid);
  if (info.st_mode & S_IWGRP) {
    who += (who.empty() ? "the group " : " and the group ") + GroupName(info.st_gid);
  }
  if (info.st_mode & S_IWOTH) who = "everyone";
  if (who.empty()) who = "root";
  if (getxattr(node.c_str(), "system.posix_acl_access", nullptr, 0) > 0) {
    who += " and the users its access list names (getfacl " + node + ")";
  }
  return node + " belongs to " + UserName(info.st_uid) + ":" + GroupName(info.st_gid) +
         " with mode " + mode + ", so only " + who + " may open it, not this user (" +
         UserName(getuid()) + ")";
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ---- The board ----

// One channel's libftdi context, opened or not; gives the channel back to the system at the end.
class Channel {
 public:
  Channel(const FtdiCalls& calls, ftdi_context* context) : calls_(calls), context_(context) {}
  ~Channel() {
    if (open_) {
      // Back to a serial port, for ftdi_sio, which gets the channel again when it is released.
      if (!gone_) calls_.setBitmode(context_, 0, BITMODE_RESET);
      calls_.close(context_);
    }
    calls_.freeContext(context_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  ftdi_context* Context() const { return context_; }
  void Opened() { open_ = true; }
  // The device is no more: nothing to tell it at the end.
  void Gone() { gone_ = true; }
  std::string Error() const {
    const char* text = calls_.errorString(context_);
    return text ? text : "no reason given";
  }

 private:
  const FtdiCalls& calls_;
  ftdi_context* context_;
  bool open_ = false;
  bool gone_ = false;
};

// The list of the system's USB devices, while the board is looked for and opened.
class DeviceList {
 public:
  DeviceList(const FtdiCalls& calls, libusb_context* context) : calls_(calls) {
    count_ = calls.getDeviceList(context, &list_);
  }
  ~DeviceList() {
    if (list_) calls_.freeDeviceList(list_, 1);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  ssize_t Count() const { return count_; }
  libusb_device* operator[](ssize_t i) const { return list_[i]; }

 private:
  const FtdiCalls& calls_;
  libusb_device** list_ = nullptr;
  ssize_t count_ = 0;
};

struct Found {
  libusb_device* device = nullptr;
  int bus = 0;
  int address = 0;
  int vendor = 0;
  int product = 0;
};

std::string Describe(const Found& found) {
  const char* family = FamilyOf(found.vendor, found.product);
  return std::string("the ") + (family ? family : "USB device") + " (" + Hex4(found.vendor) + ":" +
         Hex4(found.product) + ") at " + NodeOf(found.bus, found.address);
}

struct Board {
  Board() = default;
  Board(Board&&) = default;
  Board& operator=(Board&& other) {
    Close();
    a = std::move(other.a);
    b = std::move(other.b);
    name = std::move(other.name);
    node = std::move(other.node);
    pins = other.pins;
    return *this;
  }
  ~Board() { Close(); }
  // B first: its handle is on a device of the libusb that a's context owns.
  void Close() {
    b.reset();
    a.reset();
  }

  std::unique_ptr<Channel> a;
  std::unique_ptr<Channel> b;
  std::string name;  // "the FT2232H at /dev/bus/usb/001/005"
  std::string node;
  uint8_t pins = 0;  // channel A's pins when it was opened
};

std::unique_ptr<Channel> NewChannel(const FtdiCalls& calls, ftdi_interface which) {
  ftdi_context* context = calls.newContext();
  if (!context) return nullptr;
  auto channel = std::make_unique<Channel>(calls, context);
  // libusb takes the channel from ftdi_sio when it is claimed and gives it back when released.
  context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
  context->usb_read_timeout = kTransferTimeoutMs;
  context->usb_write_timeout = kTransferTimeoutMs;
  calls.setInterface(context, which);
  return channel;
}

// Looks for the board choice names among the system's devices; false and error when none fits.
bool FindBoard(const FtdiCalls& calls, ftdi_context* context, const DeviceList& list,
               const BoardChoice& choice, std::string_view setting, Found& found,
               std::string& error) {
  using Kind = BoardChoice::Kind;
  std::string unreadable;
  std::string others;
  unsigned matches = 0;
  for (ssize_t i = 0; i < list.Count(); ++i) {
    libusb_device_descriptor descriptor{};
    if (calls.getDeviceDescriptor(list[i], &descriptor) != 0) continue;
    Found candidate{list[i], calls.getBusNumber(list[i]), calls.getDeviceAddress(list[i]),
                    descriptor.idVendor, descriptor.idProduct};
    const bool supported = FamilyOf(candidate.vendor, candidate.product) != nullptr;
    bool match = false;
    switch (choice.kind) {
      case Kind::kAny:
        match = supported;
        if (!supported && candidate.vendor == kFtdiVendor) {
          others += (others.empty() ? "" : ", ") + Describe(candidate);
        }
        break;
      case Kind::kIds:
        match = candidate.vendor == choice.vendor && candidate.product == choice.product &&
                matches++ == choice.index;
        break;
      case Kind::kBusAddress:
        match = candidate.bus == choice.bus && candidate.address == choice.address;
        break;
      case Kind::kSerial: {
        const bool fits = choice.vendor != 0 ? candidate.vendor == choice.vendor &&
                                                   candidate.product == choice.product
                                             : supported;
        if (!fits) break;
        char serial[128] = {};
        if (calls.getStrings(context, list[i], nullptr, 0, nullptr, 0, serial, sizeof serial) < 0) {
          const char* why = calls.errorString(context);
          unreadable += "\n  " + Describe(candidate) + ": its serial number cannot be read (" +
                        (why ? why : "no reason given") + ")";
          const std::string refusal = calls.nodeRefusal(NodeOf(candidate.bus, candidate.address));
          if (!refusal.empty()) unreadable += ": " + refusal;
          break;
        }
        match = choice.serial == serial;
        break;
      }
    }
    if (match) {
      found = candidate;
      return true;
    }
  }
  std::string families;
  for (const Family& family : kFamilies) {
    if (!families.empty()) families += &family == std::end(kFamilies) - 1 ? " or " : ", ";
    families += Hex4(kFtdiVendor) + ":" + Hex4(family.product) + " (" + family.name + ")";
  }
  if (choice.kind == Kind::kAny) {
    error = std::string(kPrefix) + "no FTDI board is plugged in: no USB device " + families +
            " is there (lsusb lists the USB devices).";
    if (!others.empty()) {
      error += " Not of those families: " + others +
               "; RAVELIO_FTDI=d:BUS/DEVICE takes one of them anyway.";
    }
  } else {
    error = std::string(kPrefix) +
            "no USB device is the board RAVELIO_FTDI=" + std::string(setting) +
            " names (lsusb lists the USB devices).";
  }
  if (!unreadable.empty()) error += unreadable;
  return false;
}

// Why a channel did not open: the node's rights, a holder, or libftdi's own reason.
std::string OpenRefusal(const FtdiCalls& calls, const Found& found, const char* channel, int result,
                        const std::string& why, const std::string& driver) {
  const std::string node = NodeOf(found.bus, found.address);
  const std::string what = std::string(kPrefix) + channel + " of " + Describe(found);
  if (const std::string refusal = calls.nodeRefusal(node); !refusal.empty()) {
    return what + " cannot be opened: " + refusal + ". " + kRuleFix;
  }
  // libftdi's "unable to claim" and "unable to set configuration": someone holds the channel.
  if (result == -5 || result == -3) {
    const std::string holders = calls.nodeHolders(node);
    if (!holders.empty() || driver == "usbfs") {
      return what + " is held by another program" +
             (holders.empty() ? std::string(" (of another user)") : " (" + holders + ")") +
             ": it cannot be shared; end that program first.";
    }
    if (!driver.empty()) {
      return what + " is held by the kernel's " + driver +
             " driver, which libftdi cannot take it " + "from (" + why + ").";
    }
  }
  return what + " cannot be opened: " + why + " (libftdi error " + std::to_string(result) + ").";
}

// Opens the board choice names, both channels in bit-bang mode where it has two; false and error
// when it cannot. note tells which kernel drivers the channels were taken from.
bool OpenBoard(const FtdiCalls& calls, const BoardChoice& choice, std::string_view setting,
               Board& board, std::string& note, std::string& error) {
  std::unique_ptr<Channel> a = NewChannel(calls, INTERFACE_A);
  if (!a) {
    error = std::string(kPrefix) + "libftdi1 cannot start libusb (ftdi_new failed).";
    return false;
  }
  const DeviceList list(calls, a->Context()->usb_ctx);
  if (list.Count() < 0) {
    error = std::string(kPrefix) + "libusb cannot list the USB devices (libusb error " +
            std::to_string(list.Count()) + ").";
    return false;
  }
  Found found;
  if (!FindBoard(calls, a->Context(), list, choice, setting, found, error)) return false;
  // Before the open takes the channels from them.
  const std::string driverA = calls.kernelDriver(found.bus, found.address, 0);
  const std::string driverB = calls.kernelDriver(found.bus, found.address, 1);

  if (const int result = calls.openDevice(a->Context(), found.device); result < 0) {
    error = OpenRefusal(calls, found, "channel A", result, a->Error(), driverA);
    return false;
  }
  a->Opened();
  const ftdi_chip_type type = a->Context()->type;
  board.node = NodeOf(found.bus, found.address);
  board.name = std::string("the ") + ChipName(type) + " at " + board.node;
  if (type == TYPE_AM) {
    error = std::string(kPrefix) + board.name + " has no bit-bang mode (only FT232BM and later).";
    return false;
  }
  std::unique_ptr<Channel> b;  // declared after a, so that it goes first
  if (HasTwoChannels(type)) {
    b = NewChannel(calls, INTERFACE_B);
    if (!b) {
      error = std::string(kPrefix) + "libftdi1 cannot start libusb (ftdi_new failed).";
      return false;
    }
    if (const int result = calls.openDevice(b->Context(), found.device); result < 0) {
      error = OpenRefusal(calls, found, "channel B", result, b->Error(), driverB);
      return false;
    }
    b->Opened();
  }
  // Channel A's eight pins drive; channel B's eight read.
  if (const int result = calls.setBitmode(a->Context(), 0xFF, BITMODE_BITBANG); result < 0) {
    error = std::string(kPrefix) + "channel A of " + board.name +
            " does not take bit-bang mode: " + a->Error() + " (libftdi error " +
            std::to_string(result) + ").";
    return false;
  }
  if (b) {
    if (const int result = calls.setBitmode(b->Context(), 0x00, BITMODE_BITBANG); result < 0) {
      error = std::string(kPrefix) + "channel B of " + board.name +
              " does not take bit-bang mode: " + b->Error() + " (libftdi error " +
              std::to_string(result) + ").";
      return false;
    }
  }
  unsigned char pins = 0;
  if (calls.readPins(a->Context(), &pins) >= 0) board.pins = pins;

  const bool fromA = !driverA.empty();
  const bool fromB = b && !driverB.empty();
  if (fromA || fromB) {
    const std::string& driver = fromA ? driverA : driverB;
    const bool both = fromA && fromB;
    const std::string channels = both ? "channels A and B" : fromA ? "channel A" : "channel B";
    note = "Ravelio.DLL: " + channels + " of " + board.name + (both ? " are" : " is") +
           " taken from the kernel's " + driver + " driver while the program runs (" +
           (driver == "ftdi_sio" ? "its serial ports /dev/ttyUSB* go away" : "it lets go") + "); " +
           (both ? "they go" : "it goes") + " back to it when the program ends.";
  }
  board.a = std::move(a);
  board.b = std::move(b);
  return true;
}

class FtdiBackend final : public Backend {
 public:
  FtdiBackend(const FtdiCalls& calls, const Host& host, BoardChoice choice, std::string setting,
              Board board)
      : calls_(calls),
        host_(host),
        choice_(std::move(choice)),
        setting_(std::move(setting)),
        board_(std::move(board)),
        lastData_(board_.pins) {}

  // The host hears of a lost board after the lock is given up: its listener may call again.
  uint16_t In(uint16_t address) override {
    std::string news;
    uint16_t value = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      value = Read(address);
      news.swap(untold_);
    }
    if (!news.empty()) host_.tell(news);
    return value;
  }

  void Out(uint16_t address, uint8_t value) override {
    std::string news;
    {
      std::lock_guard<std::mutex> hold(lock_);
      Write(address, value);
      news.swap(untold_);
    }
    if (!news.empty()) host_.tell(news);
  }

 private:
  uint16_t Read(uint16_t address) {
    if (IsDataAddress(address)) return Ready(true) ? lastData_ : 0;
    const int bit = SwitchBitAt(address);
    if (bit < 0) {
      NoteUnknown(address);
      return 0;
    }
    if (!Ready(true)) return 0;
    if (!board_.b) {
      if (!toldNoStatus_) {
        toldNoStatus_ = true;
        std::fprintf(stderr,
                     "Ravelio.DLL: %s has one channel and so no status lines: InpB(%s) and the "
                     "other status ports read 0 (no switch).\n",
                     board_.name.c_str(), HexPort(address).c_str());
      }
      return 0;
    }
    unsigned char pins = 0;
    if (calls_.readPins(board_.b->Context(), &pins) < 0) {
      Lost("channel B's pins cannot be read", *board_.b);
      return 0;
    }
    // A printer port's status register shows its busy line inverted: the switch pulls its pin
    // to ground and sets its bit.
    return static_cast<uint8_t>(pins ^ (1u << bit));
  }

  void Write(uint16_t address, uint8_t value) {
    if (!IsDataAddress(address)) {
      if (SwitchBitAt(address) < 0) NoteUnknown(address);
      return;  // the status lines cannot be written
    }
    lastData_ = value;
    if (!Ready(false)) return;
    if (calls_.writeData(board_.a->Context(), &value, 1) != 1) {
      Lost("a byte cannot be written to channel A", *board_.a);
    }
  }

  // True while the board serves; after it went away, looks for it again now and then. A board
  // found again gets the last byte written when restore says so (a write that follows at once
  // brings its own).
  bool Ready(bool restore) {
    if (board_.a) return true;
    const int64_t now = calls_.nowMs();
    if (now - lostAtMs_ < kRetryMs || now - triedAtMs_ < kRetryMs) return false;
    triedAtMs_ = now;
    Board board;
    std::string note;
    std::string error;
    if (!OpenBoard(calls_, choice_, setting_, board, note, error)) return false;
    board_ = std::move(board);
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
    std::fprintf(stderr, "Ravelio.DLL: %s is back; Ravelio.DLL drives it again.\n",
                 board_.name.c_str());
    if (restore && calls_.writeData(board_.a->Context(), &lastData_, 1) != 1) {
      Lost("a byte cannot be written to channel A", *board_.a);
      return false;
    }
    return true;
  }

  // The board stopped answering: tell once (after the call), and go on without it.
  void Lost(const std::string& what, const Channel& channel) {
    const std::string why = channel.Error();
    const std::string name = board_.name;
    if (board_.a) board_.a->Gone();
    if (board_.b) board_.b->Gone();
    board_ = Board{};
    lostAtMs_ = calls_.nowMs();
    untold_ = std::string(Summary()) + "\n" + "The USB board went away: " + what + " on " + name +
              " (" + why + "). Ravelio.DLL goes on unplugged (writes do nothing, reads give 0) " +
              "and drives the board again once it is plugged back in.";
  }

  void NoteUnknown(uint16_t address) {
    if (!unknown_.insert(address).second) return;
    std::fprintf(stderr,
                 "Ravelio.DLL: the USB board has no port at %s (it serves %s); writes there do "
                 "nothing and reads give 0.\n",
                 HexPort(address).c_str(), ServedAddresses().c_str());
  }

  const FtdiCalls& calls_;
  const Host host_;
  const BoardChoice choice_;
  const std::string setting_;
  std::mutex lock_;
  Board board_;  // empty while the board is away
  uint8_t lastData_;
  int64_t lostAtMs_ = 0;
  int64_t triedAtMs_ = 0;
  bool toldNoStatus_ = false;
  std::set<uint16_t> unknown_;
  std::string untold_;  // the message of a board lost during this call
};

bool ParseNumber(std::string_view text, int base, long max, long& value) {
  if (text.empty() || text.size() > 16) return false;
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  value = std::strtol(copy.c_str(), &end, base);
  return errno == 0 && end && *end == '\0' && value >= 0 && value <= max;
}

std::vector<std::string_view> Split(std::string_view text, char separator, size_t most) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < most) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.push_back(text);
  return parts;
}

}  // namespace

bool ParseBoardChoice(std::string_view text, BoardChoice& choice, std::string& error) {
  using Kind = BoardChoice::Kind;
  choice = BoardChoice{};
  if (text.empty()) return true;
  const std::string_view rest = text.size() >= 2 ? text.substr(2) : std::string_view{};
  long a = 0;
  long b = 0;
  long c = 0;
  bool valid = false;
  if (text.rfind("i:", 0) == 0) {
    const std::vector<std::string_view> parts = Split(rest, ':', 3);
    valid = (parts.size() == 2 || parts.size() == 3) && ParseNumber(parts[0], 0, 0xFFFF, a) &&
            ParseNumber(parts[1], 0, 0xFFFF, b) &&
            (parts.size() == 2 || ParseNumber(parts[2], 0, 0xFFFF, c));
    choice.kind = Kind::kIds;
    choice.vendor = static_cast<int>(a);
    choice.product = static_cast<int>(b);
    choice.index = static_cast<unsigned>(c);
  } else if (text.rfind("d:", 0) == 0) {
    const std::vector<std::string_view> parts = Split(rest, '/', 2);
    valid =
        parts.size() == 2 && ParseNumber(parts[0], 10, 255, a) && ParseNumber(parts[1], 10, 255, b);
    choice.kind = Kind::kBusAddress;
    choice.bus = static_cast<int>(a);
    choice.address = static_cast<int>(b);
  } else if (text.rfind("s:", 0) == 0) {
    choice.kind = Kind::kSerial;
    const std::vector<std::string_view> parts = Split(rest, ':', 3);
    if (parts.size() == 3 && ParseNumber(parts[0], 0, 0xFFFF, a) &&
        ParseNumber(parts[1], 0, 0xFFFF, b) && !parts[2].empty()) {
      choice.vendor = static_cast<int>(a);
      choice.product = static_cast<int>(b);
      choice.serial = parts[2];
    } else {
      choice.serial = rest;
    }
    valid = !choice.serial.empty();
  }
  if (!valid) {
    choice = BoardChoice{};
    error = std::string(kPrefix) + "RAVELIO_FTDI=" + std::string(text) +
            " names no board: write i:VENDOR:PRODUCT[:INDEX] (i:0x0403:0x6010), s:SERIAL, "
            "s:VENDOR:PRODUCT:SERIAL or d:BUS/DEVICE (d:001/005, as lsusb shows bus and device), "
            "or leave it unset for the first FTDI board.";
  }
  return valid;
}

std::unique_ptr<const FtdiCalls> LoadFtdiCalls(const char* soname, std::string& error) {
  RuntimeLibrary library(soname, "ftdi", "libftdi1", "libftdi1-2");
  auto calls = std::make_unique<FtdiCalls>();
  // libusb's routines come with libftdi1, which links it.
  library.Bind(calls->newContext, "ftdi_new");
  library.Bind(calls->freeContext, "ftdi_free");
  library.Bind(calls->setInterface, "ftdi_set_interface");
  library.Bind(calls->openDevice, "ftdi_usb_open_dev");
  library.Bind(calls->close, "ftdi_usb_close");
  library.Bind(calls->setBitmode, "ftdi_set_bitmode");
  library.Bind(calls->readPins, "ftdi_read_pins");
  library.Bind(calls->writeData, "ftdi_write_data");
  library.Bind(calls->getStrings, "ftdi_usb_get_strings");
  library.Bind(calls->errorString, "ftdi_get_error_string");
  library.Bind(calls->getDeviceList, "libusb_get_device_list");
  library.Bind(calls->freeDeviceList, "libusb_free_device_list");
  library.Bind(calls->getDeviceDescriptor, "libusb_get_device_descriptor");
  library.Bind(calls->getBusNumber, "libusb_get_bus_number");
  library.Bind(calls->getDeviceAddress, "libusb_get_device_address");
  if (!library.Ready(error)) return nullptr;
  calls->kernelDriver = SysfsKernelDriver;
  calls->nodeHolders = ProcNodeHolders;
  calls->nodeRefusal = StatNodeRefusal;
  calls->nowMs = MonotonicMs;
  // The library stays loaded while this code is: the backend keeps the board open through it.
  library.KeepLoaded();
  return calls;
}

const FtdiCalls* SystemFtdiCalls(std::string& error) {
  static std::string loadError;
  static const std::unique_ptr<const FtdiCalls> calls = LoadFtdiCalls("libftdi1.so.2", loadError);
  if (!calls) error = loadError;
  return calls.get();
}

std::unique_ptr<Backend> MakeFtdiBackend(const FtdiCalls& calls, const Host& host,
                                         std::string_view setting, std::string& error) {
  BoardChoice choice;
  if (!ParseBoardChoice(setting, choice, error)) return nullptr;
  Board board;
  std::string note;
  if (!OpenBoard(calls, choice, setting, board, note, error)) return nullptr;
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  return std::make_unique<FtdiBackend>(calls, host, std::move(choice), std::string(setting),
                                       std::move(board));
}

std::unique_ptr<Backend> MakeFtdiBackend(const Host& host, std::string& error) {
  const FtdiCalls* calls = SystemFtdiCalls(error);
  if (!calls) return nullptr;
  const char* setting = secure_getenv("RAVELIO_FTDI");
  return MakeFtdiBackend(*calls, host, setting ? setting : "", error);
}

}  // namespace ravelio
