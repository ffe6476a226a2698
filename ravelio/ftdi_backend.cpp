// SPDX-License-Identifier: GPL-3.0-or-later
// A USB board with an FTDI chip in asynchronous bit-bang mode, through libftdi1. A chip with two
// channels stands for a printer port: channel A's eight pins are the data lines, channel B's the
// status lines. A chip with one channel has the data lines alone.
#include "ravelio/ftdi_backend.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "ravelio/message_words.h"
#include "ravelio/printer_ports.h"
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
    {0x6001, "FT232R"}, {0x6010, "FT2232C/D or FT2232H"}, {0x6011, "FT4232H"}, {0x6014, "FT232H"}};

// A board that went away is looked for again at most this often, and a one-channel board, whose
// status reads touch nothing, is asked whether it is still there as often.
constexpr int64_t kRetryMs = 1000;
// A device that appears at the board's USB port is tried at once, and again this often while it
// does not open (udev may not have given it to the user yet).
constexpr int64_t kPortRetryMs = 100;
// libftdi waits 5 s for a transfer; a board that stops answering should not stall a program
// that long at every call.
constexpr int kTransferTimeoutMs = 1000;

constexpr const char* kPrefix = "RAVELIO_BACKEND=ftdi: ";
// Added to an error just when the device node's rights are what stops the open; the other refusals
// have other remedies.
constexpr const char* kRuleFix =
    "Install the udev rule 70-orvald-ftdi.rules, which gives FTDI boards to the user at the "
    "seat: the Debian package puts it in /usr/lib/udev/rules.d; from a checkout, sudo cp "
    "packaging/udev/70-orvald-ftdi.rules /etc/udev/rules.d/ && sudo udevadm control --reload. "
    "Then unplug the board and plug it in again.";

bool IsSupported(int vendor, int product) {
  if (vendor != kFtdiVendor) return false;
  for (const Family& family : kFamilies) {
    if (family.product == product) return true;
  }
  return false;
}

// The chip's name, the same before the open (from the device's release number, which libftdi
// tells the type by) and after it (from the type).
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

const char* ChipNameOf(const libusb_device_descriptor& descriptor) {
  if (descriptor.idVendor != kFtdiVendor) return nullptr;
  switch (descriptor.bcdDevice) {
    case 0x0200:
      return ChipName(descriptor.iSerialNumber == 0 ? TYPE_BM : TYPE_AM);
    case 0x0400:
      return ChipName(TYPE_BM);
    case 0x0500:
      return ChipName(TYPE_2232C);
    case 0x0600:
      return ChipName(TYPE_R);
    case 0x0700:
      return ChipName(TYPE_2232H);
    case 0x0800:
      return ChipName(TYPE_4232H);
    case 0x0900:
      return ChipName(TYPE_232H);
    case 0x1000:
      return ChipName(TYPE_230X);
  }
  for (const Family& family : kFamilies) {
    if (family.product == descriptor.idProduct) return family.name;
  }
  return nullptr;
}

// An FT4232H has four channels, but it counts here because the backend needs just the first two.
bool HasTwoChannels(ftdi_chip_type type) {
  return type == TYPE_2232C || type == TYPE_2232H || type == TYPE_4232H;
}

// Both numbers are padded to three digits, as the node names are: bus 1, device 5 gives
// /dev/bus/usb/001/005.
std::string NodeOf(int bus, int address) {
  char text[32];
  std::snprintf(text, sizeof text, "/dev/bus/usb/%03d/%03d", bus, address);
  return text;
}

bool IsDataAddress(uint16_t address) {
  return IsPrinterDataPort(address);
}

std::string ServedAddresses() {
  std::string data;
  std::string status;
  for (const int16_t port : kPrinterDataPorts) {
    data += (data.empty() ? "" : ", ") + HexAddress(static_cast<uint16_t>(port));
    status +=
        (status.empty() ? "" : ", ") + HexAddress(static_cast<uint16_t>(StatusLineOf(port).port));
  }
  return "the data ports " + data + " and the status ports " + status;
}

// The Japanese line of this backend's messages, as its row of the table has it.
std::string_view Summary() {
  // Looks the row up by name, so the text stays in one place. Without such a row the result is
  // empty and the message has a blank first line.
  for (const BackendRow& row : BackendRows()) {
    if (row.name == "ftdi") return row.summary;
  }
  return {};
}

// ---- The system ----

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ---- The board ----

// One channel's libftdi context, opened or not; gives the channel back to the system at the end.
class Channel {
 public:
  // Takes over the context, which the destructor frees whether or not the device was opened. The
  // calls table is kept by reference.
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
  // To be called once openDevice has succeeded. Without it the destructor frees the context but
  // neither resets the mode nor closes the device.
  void Opened() { open_ = true; }
  // The device is no more: nothing to tell it at the end.
  void Gone() { gone_ = true; }
  std::string Error() const {
    // Copied into a string because libftdi's text belongs to the context, and callers use the
    // reason after the channel is gone.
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
    // A negative count is a libusb error; list_ then stays null and the destructor has nothing to
    // free.
    count_ = calls.getDeviceList(context, &list_);
  }
  ~DeviceList() {
    // The 1 also drops the list's reference to its devices. A device pointer taken from the list
    // must therefore be opened while the list still exists.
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
  const char* chip = nullptr;  // nullptr for a device of no FTDI chip the backend knows
};

Found FoundOf(const FtdiCalls& calls, libusb_device* device,
              const libusb_device_descriptor& descriptor) {
  return {device,
          calls.getBusNumber(device),
          calls.getDeviceAddress(device),
          descriptor.idVendor,
          descriptor.idProduct,
          ChipNameOf(descriptor)};
}

std::string Describe(const Found& found) {
  return std::string("the ") + (found.chip ? found.chip : "USB device") + " (" +
         HexId(found.vendor) + ":" + HexId(found.product) + ") at " +
         NodeOf(found.bus, found.address);
}

// What tells the board itself, taken at its first open: after a replug, which gives it a new
// device number, the board is found again by it.
struct Identity {
  bool known = false;
  std::string port;  // the USB port path, "1-1.2"; empty where /sys does not tell
  int vendor = 0;
  int product = 0;
  std::string serial;  // empty where the board has none, or it cannot be read
};

struct Board {
  Board() = default;
  Board(Board&&) = default;
  Board& operator=(Board&& other) {
    Close();
    a = std::move(other.a);
    b = std::move(other.b);
    name = std::move(other.name);
    node = std::move(other.node);
    address = other.address;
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
  int address = 0;   // the device number
  uint8_t pins = 0;  // channel A's pins when it was opened
};

// Makes a context ready for one channel but does not open it. The interface has to be chosen
// before the open, since libftdi claims it there. nullptr when ftdi_new fails.
std::unique_ptr<Channel> NewChannel(const FtdiCalls& calls, ftdi_interface which) {
  ftdi_context* context = calls.newContext();
  if (!context) return nullptr;
  auto channel = std::make_unique<Channel>(calls, context);
  // libusb takes the channel from ftdi_sio when it is claimed and gives it back when released;
  // a channel that a killed program left without a driver gets ftdi_sio back at that release too.
  context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
  context->usb_read_timeout = kTransferTimeoutMs;
  context->usb_write_timeout = kTransferTimeoutMs;
  calls.setInterface(context, which);
  return channel;
}

// The device's serial number, "" where it cannot be read; why tells why not.
std::string SerialOf(const FtdiCalls& calls, ftdi_context* context, libusb_device* device,
                     std::string* why = nullptr) {
  char serial[128] = {};
  if (calls.getStrings(context, device, nullptr, 0, nullptr, 0, serial, sizeof serial) < 0) {
    if (why) {
      const char* text = calls.errorString(context);
      *why = text ? text : "no reason given";
    }
    return {};
  }
  return serial;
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
    const Found candidate = FoundOf(calls, list[i], descriptor);
    const bool supported = IsSupported(candidate.vendor, candidate.product);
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
        std::string why;
        const std::string serial = SerialOf(calls, context, list[i], &why);
        if (!why.empty()) {
          unreadable +=
              "\n  " + Describe(candidate) + ": its serial number cannot be read (" + why + ")";
          const std::optional<Refusal> refusal =
              calls.nodeRefusal(NodeOf(candidate.bus, candidate.address));
          if (refusal) unreadable += ": " + refusal->why;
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
    families += HexId(kFtdiVendor) + ":" + HexId(family.product) + " (" + family.name + ")";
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
            "no USB device is the board RAVELIO_FTDI=" + ShownSetting(setting) + " names (" +
            ChoiceWords(choice) + "; lsusb lists the USB devices).";
  }
  if (!unreadable.empty()) error += unreadable;
  return false;
}

// Looks for the board of identity again: at its USB port, else by its serial number at another.
bool FindAgain(const FtdiCalls& calls, ftdi_context* context, const DeviceList& list,
               const Identity& identity, Found& found, std::string& error) {
  Found elsewhere;
  for (ssize_t i = 0; i < list.Count(); ++i) {
    libusb_device_descriptor descriptor{};
    if (calls.getDeviceDescriptor(list[i], &descriptor) != 0 ||
        descriptor.idVendor != identity.vendor || descriptor.idProduct != identity.product) {
      continue;
    }
    const Found candidate = FoundOf(calls, list[i], descriptor);
    const bool atPort =
        !identity.port.empty() && calls.portPath(candidate.bus, candidate.address) == identity.port;
    if (!atPort && identity.serial.empty()) continue;
    if (!identity.serial.empty()) {
      // A board of the same ids put in at its port is another board when its serial differs.
      const std::string serial = SerialOf(calls, context, list[i]);
      if (serial != identity.serial && !(atPort && serial.empty())) continue;
    }
    if (atPort) {
      found = candidate;
      return true;
    }
    if (!elsewhere.device) elsewhere = candidate;
  }
  if (elsewhere.device) {
    found = elsewhere;
    return true;
  }
  error = "not plugged in";
  return false;
}

// Why a channel did not open: the node's rights, a holder, or libftdi's own reason.
std::string OpenRefusal(const FtdiCalls& calls, const Found& found, const char* channel, int result,
                        const std::string& why, const std::string& driver) {
  const std::string node = NodeOf(found.bus, found.address);
  const std::string what = std::string(kPrefix) + channel + " of " + Describe(found);
  if (const std::optional<Refusal> refusal = calls.nodeRefusal(node)) {
    // A node given to a group is let in by joining it; a root's node by the rule.
    return what + " cannot be opened: " + refusal->why + ". " +
           (refusal->groupAdvice.empty() ? kRuleFix : refusal->groupAdvice);
  }
  // libftdi's "unable to claim" and "unable to set configuration": someone holds the channel.
  if (result == -5 || result == -3) {
    const std::string holders = HolderWords(calls.nodeHolders(node));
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
// A board opened before is looked for by identity, not by the choice; the first open fills it.
bool OpenBoard(const FtdiCalls& calls, const BoardChoice& choice, std::string_view setting,
               Identity& identity, Board& board, std::string& note, std::string& error) {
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
  if (identity.known && (!identity.port.empty() || !identity.serial.empty())) {
    if (!FindAgain(calls, a->Context(), list, identity, found, error)) return false;
  } else {
    // Nothing tells the board itself where /sys is not there and it has no serial number: a
    // board of its ids will do, as a device number no longer names it.
    BoardChoice again = choice;
    if (identity.known && choice.kind == BoardChoice::Kind::kBusAddress) {
      again = {BoardChoice::Kind::kIds, identity.vendor, identity.product, 0, {}, 0, 0};
    }
    if (!FindBoard(calls, a->Context(), list, again, setting, found, error)) return false;
  }
  Identity seen = identity;
  if (!seen.known) {
    seen = {true, calls.portPath(found.bus, found.address), found.vendor, found.product,
            SerialOf(calls, a->Context(), found.device)};
  }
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
  board.address = found.address;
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
  identity = std::move(seen);
  return true;
}

class FtdiBackend final : public Backend {
 public:
  FtdiBackend(const FtdiCalls& calls, const Host& host, BoardChoice choice, std::string setting,
              Identity identity, Board board)
      : calls_(calls),
        host_(host),
        choice_(std::move(choice)),
        setting_(std::move(setting)),
        identity_(std::move(identity)),
        board_(std::move(board)),
        lastData_(board_.pins) {}

  // The library enters the backend from one call at a time (backend.h): no lock here.
  uint16_t In(uint16_t address) override {
    const uint16_t value = Read(address);
    TellUntold();
    return value;
  }

  void Out(uint16_t address, uint8_t value) override {
    Write(address, value);
    TellUntold();
  }

 private:
  uint16_t Read(uint16_t address) {
    if (IsDataAddress(address)) return Ready(true) ? lastData_ : 0;
    const std::optional<StatusLine> status = StatusLineAt(address);
    if (!status) {
      NoteUnknown(address);
      return 0;
    }
    if (!Ready(true)) return 0;
    if (!board_.b) {
      // Nothing here reaches the board: ask it now and then whether it is still there, so that
      // a program that only watches the switch notices a board pulled out and put back.
      const int64_t now = calls_.nowMs();
      if (now - askedAtMs_ >= kRetryMs) {
        askedAtMs_ = now;
        unsigned char pins = 0;
        if (calls_.readPins(board_.a->Context(), &pins) < 0) {
          Lost("channel A's pins cannot be read", *board_.a);
          if (Ready(true, true)) untold_.clear();
          return 0;
        }
      }
      if (!toldNoStatus_) {
        toldNoStatus_ = true;
        std::fprintf(stderr,
                     "Ravelio.DLL: %s has one channel and so no status lines: InpB(%s) and the "
                     "other status ports read 0 (no switch).\n",
                     board_.name.c_str(), HexAddress(address).c_str());
      }
      return 0;
    }
    unsigned char pins = 0;
    if (calls_.readPins(board_.b->Context(), &pins) < 0) {
      Lost("channel B's pins cannot be read", *board_.b);
      if (!Ready(true, true) || calls_.readPins(board_.b->Context(), &pins) < 0) return 0;
      untold_.clear();
    }
    // A printer port's status register shows its busy line inverted: the switch pulls its pin
    // to ground and sets its bit.
    return static_cast<uint8_t>(pins ^ status->Mask());
  }

  void Write(uint16_t address, uint8_t value) {
    if (!IsDataAddress(address)) {
      if (!StatusLineAt(address)) NoteUnknown(address);
      return;  // the status lines cannot be written
    }
    lastData_ = value;
    if (!Ready(false)) return;
    if (calls_.writeData(board_.a->Context(), &value, 1) == 1) return;
    Lost("a byte cannot be written to channel A", *board_.a);
    // A board pulled out and put back since the last call is there again already: the byte
    // goes to it, and the program need not hear of it.
    if (Ready(false, true) && calls_.writeData(board_.a->Context(), &value, 1) == 1) {
      untold_.clear();
    }
  }

  // True while the board serves; after it went away, looks for it again: at once when a new
  // device appears at its USB port (or when atOnce says so), else once a second. A board found
  // again gets the last byte written when restore says so (a write brings its own).
  bool Ready(bool restore, bool atOnce = false) {
    if (board_.a) return true;
    const int64_t now = calls_.nowMs();
    bool look = atOnce || (now - lostAtMs_ >= kRetryMs && now - triedAtMs_ >= kRetryMs);
    if (!look && !identity_.port.empty() && now - portTriedAtMs_ >= kPortRetryMs) {
      // The kernel names the device at the port before it is gone, until it is: a device
      // number other than the lost one is the board put back.
      const int address = calls_.deviceAtPort(identity_.port);
      look = address > 0 && address != lostAddress_;
      if (look) portTriedAtMs_ = now;
    }
    if (!look) return false;
    if (!atOnce) triedAtMs_ = now;
    Board board;
    std::string note;
    std::string error;
    if (!OpenBoard(calls_, choice_, setting_, identity_, board, note, error)) return false;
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
    lostAddress_ = board_.address;
    board_ = Board{};
    lostAtMs_ = calls_.nowMs();
    untold_ = std::string(Summary()) + "\n" + "The USB board went away: " + what + " on " + name +
              " (" + why + "). Ravelio.DLL goes on unplugged (writes do nothing, reads give 0) " +
              "and drives the board again once it is plugged back in.";
  }

  void TellUntold() {
    std::string news;
    news.swap(untold_);
    if (!news.empty()) host_.tell(news);
  }

  void NoteUnknown(uint16_t address) {
    if (!unknown_.insert(address).second) return;
    std::fprintf(stderr,
                 "Ravelio.DLL: the USB board has no port at %s (it serves %s); writes there do "
                 "nothing and reads give 0.\n",
                 HexAddress(address).c_str(), ServedAddresses().c_str());
  }

  const FtdiCalls& calls_;
  const Host host_;
  const BoardChoice choice_;
  const std::string setting_;
  Identity identity_;
  Board board_;  // empty while the board is away
  uint8_t lastData_;
  int64_t lostAtMs_ = 0;
  int lostAddress_ = 0;  // the device number the board had
  int64_t triedAtMs_ = 0;
  int64_t portTriedAtMs_ = 0;
  int64_t askedAtMs_ = 0;
  bool toldNoStatus_ = false;
  std::set<uint16_t> unknown_;
  std::string untold_;  // the message of a board lost during this call
};

}  // namespace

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
  calls->kernelDriver = [](int bus, int address, int interfaceNumber) {
    return UsbInterfaceDriver("", bus, address, interfaceNumber);
  };
  calls->nodeHolders = [](const std::string& node) { return NodeHolders("", node, getpid()); };
  calls->nodeRefusal = [](const std::string& node) { return NodeRefusal("", node); };
  calls->portPath = [](int bus, int address) { return UsbPortPath("", bus, address); };
  calls->deviceAtPort = [](const std::string& port) { return UsbDeviceAtPort("", port); };
  calls->nowMs = MonotonicMs;
  // The library stays loaded while this code is: the backend keeps the board open through it.
  library.KeepLoaded();
  return calls;
}

// Loads the library at the first call and keeps the result for the rest of the run, a failure
// included, so later calls repeat the same error without trying again. loadError comes first
// because loading writes to it.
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
  Identity identity;
  Board board;
  std::string note;
  if (!OpenBoard(calls, choice, setting, identity, board, note, error)) return nullptr;
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  return std::make_unique<FtdiBackend>(calls, host, std::move(choice), std::string(setting),
                                       std::move(identity), std::move(board));
}

std::unique_ptr<Backend> MakeFtdiBackend(const Host& host, std::string& error) {
  const FtdiCalls* calls = SystemFtdiCalls(error);
  if (!calls) return nullptr;
  const char* setting = secure_getenv("RAVELIO_FTDI");
  return MakeFtdiBackend(*calls, host, setting ? setting : "", error);
}

}  // namespace ravelio
