// SPDX-License-Identifier: GPL-3.0-or-later
// An Arduino running a Firmata firmware (StandardFirmata) on a serial port: the data byte on
// eight of its pins, each Firmata port they touch one digital message, and the start switch on a
// ninth pin, which the board reports when it changes.
#include "ravelio/firmata_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "ravelio/firmata_setting.h"
#include "ravelio/message_words.h"
#include "ravelio/printer_ports.h"
#include "ravelio/system_probes.h"

namespace ravelio {

namespace {

constexpr unsigned kDataPins = 8;
constexpr const char* kPrefix = kFirmataPrefix;
constexpr unsigned kPorts = 16;
constexpr const char* kUploadHint =
    "is StandardFirmata on the board? In the Arduino IDE: File → Examples → Firmata → "
    "StandardFirmata, then Upload";

// The protocol's bytes.
constexpr uint8_t kDigitalMessage = 0x90;  // | port, then the port's pins in two 7-bit bytes
constexpr uint8_t kReportDigital = 0xD0;   // | port, then 1 (on) or 0
constexpr uint8_t kReportVersion = 0xF9;   // then major and minor
constexpr uint8_t kSetPinMode = 0xF4;      // then the pin and the mode
constexpr uint8_t kStartSysex = 0xF0;
constexpr uint8_t kEndSysex = 0xF7;
constexpr uint8_t kReportFirmware = 0x79;  // in a sysex: major, minor, then the name
constexpr uint8_t kModeInput = 0x00;
constexpr uint8_t kModeOutput = 0x01;
constexpr uint8_t kModeInputPullup = 0x0B;  // Firmata 2.5 and later

// The Japanese line of this backend's messages, as its row of the table has it.
std::string_view Summary() {
  for (const BackendRow& row : BackendRows()) {
    if (row.name == "firmata") return row.summary;
  }
  return {};
}

// ---- The system's answers ----

// The number at the end of a device's name ("0" of ttyACM0).
std::optional<unsigned> DeviceNumber(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

std::vector<std::string> SystemSerialPaths() {
  std::vector<std::pair<std::pair<int, unsigned>, std::string>> found;
  if (DIR* dev = opendir("/dev")) {
    while (const dirent* entry = readdir(dev)) {
      const std::string_view name = entry->d_name;
      for (const auto& [rank, stem] :
           {std::pair<int, std::string_view>{0, "ttyACM"}, {1, "ttyUSB"}}) {
        if (name.rfind(stem, 0) != 0) continue;
        if (const std::optional<unsigned> number = DeviceNumber(name.substr(stem.size()))) {
          found.push_back({{rank, *number}, "/dev/" + std::string(name)});
        }
      }
    }
    closedir(dev);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& entry : found) paths.push_back(std::move(entry.second));
  return paths;
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ---- The protocol ----

// What the board has said: its version, its firmware's name, and the pins of each port it
// reports.
class Listener {
 public:
  void Feed(const uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) Take(bytes[i]);
  }

  bool HasVersion() const { return major_ >= 0; }
  int Major() const { return major_; }
  int Minor() const { return minor_; }
  const std::string& Firmware() const { return firmware_; }
  // The reported pins of the port; nullopt until the board reported it.
  std::optional<uint8_t> Port(unsigned port) const {
    if (port >= kPorts || !reported_[port]) return std::nullopt;
    return pins_[port];
  }

 private:
  void Take(uint8_t byte) {
    if (inSysex_) {
      if (byte == kEndSysex) {
        inSysex_ = false;
        EndSysex();
      } else if (sysex_.size() < 256) {
        sysex_.push_back(byte);
      }
      return;
    }
    if (byte & 0x80) {
      command_ = byte;
      data_.clear();
      if (byte == kStartSysex) {
        inSysex_ = true;
        sysex_.clear();
      }
      return;
    }
    if (command_ == 0) return;  // data of a message whose start was missed
    data_.push_back(byte);
    const uint8_t kind = command_ < 0xF0 ? command_ & 0xF0 : command_;
    // Every message the boards send but sysex has two data bytes after its command.
    if (data_.size() < 2) return;
    if (kind == kDigitalMessage && (command_ & 0x0F) < kPorts) {
      pins_[command_ & 0x0F] = static_cast<uint8_t>(data_[0] | (data_[1] << 7));
      reported_[command_ & 0x0F] = true;
    } else if (kind == kReportVersion) {
      major_ = data_[0];
      minor_ = data_[1];
    }
    data_.clear();
  }

  void EndSysex() {
    if (sysex_.size() < 3 || sysex_[0] != kReportFirmware) return;
    major_ = sysex_[1];
    minor_ = sysex_[2];
    std::string name;
    for (std::size_t i = 3; i + 1 < sysex_.size(); i += 2) {
      name += static_cast<char>(sysex_[i] | (sysex_[i + 1] << 7));
    }
    firmware_ = name;
  }

  uint8_t command_ = 0;
  std::vector<uint8_t> data_;
  bool inSysex_ = false;
  std::vector<uint8_t> sysex_;
  int major_ = -1;
  int minor_ = -1;
  std::string firmware_;
  std::array<uint8_t, kPorts> pins_{};
  std::array<bool, kPorts> reported_{};
};

// ---- The port ----

// An open serial port, raw 8N1, held for this process alone.
class SerialPort {
 public:
  explicit SerialPort(int fd) : fd_(fd) {}
  ~SerialPort() { close(fd_); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  int Fd() const { return fd_; }

  // Takes what came in, without waiting; false when the port is gone.
  bool Drain(Listener& listener) {
    uint8_t bytes[256];
    while (true) {
      const ssize_t got = read(fd_, bytes, sizeof bytes);
      if (got > 0) {
        listener.Feed(bytes, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
      why_ = got == 0 ? "the port hung up" : std::strerror(errno);
      return false;
    }
  }

  // Waits up to ms for something to come in; false when the port is gone.
  bool Wait(Listener& listener, int ms) {
    pollfd ask{fd_, POLLIN, 0};
    const int ready = poll(&ask, 1, std::max(ms, 0));
    if (ready < 0 && errno != EINTR) {
      why_ = std::strerror(errno);
      return false;
    }
    if (ready > 0 && (ask.revents & (POLLERR | POLLNVAL))) {
      why_ = "the port reports an error";
      return false;
    }
    return ready <= 0 || Drain(listener);
  }

  // Writes the bytes and waits until they left on the line; false when the port is gone.
  bool Send(const std::vector<uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t put = write(fd_, bytes.data() + sent, bytes.size() - sent);
      if (put > 0) {
        sent += static_cast<std::size_t>(put);
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && errno == EAGAIN) {
        // A board that takes nothing for a second is as good as gone.
        pollfd ask{fd_, POLLOUT, 0};
        if (poll(&ask, 1, 1000) > 0 && !(ask.revents & (POLLERR | POLLHUP | POLLNVAL))) continue;
        why_ = "the port took nothing for a second";
        return false;
      }
      why_ = put == 0 ? "the port took nothing" : std::strerror(errno);
      return false;
    }
    if (tcdrain(fd_) != 0) {
      why_ = std::string("the bytes did not leave (") + std::strerror(errno) + ")";
      return false;
    }
    return true;
  }

  const std::string& Why() const { return why_; }

 private:
  int fd_;
  std::string why_;
};

std::string Held(const FirmataCalls& calls, const std::string& path) {
  const std::vector<Holder> holders = calls.nodeHolders(path);
  return kPrefix + ShownSetting(path) + " is held by another program" +
         (holders.empty() ? std::string(" (of another user)") : " (" + HolderWords(holders) + ")") +
         ": a serial port serves one program at a time; end that program first.";
}

// Opens path as the board's port; nullptr and error (the detail line) when it cannot.
std::unique_ptr<SerialPort> OpenPort(const FirmataCalls& calls, const std::string& path,
                                     const FirmataSetting& device, const FirmataBaud& baud,
                                     std::string& error) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int why = errno;
    if (why == ENOENT || why == ENODEV || why == ENXIO) {
      std::string ports;
      for (const std::string& other : calls.serialPaths())
        ports += (ports.empty() ? "" : ", ") + other;
      error = kPrefix + device.Shown() + ": there is no port " + path + " (" + std::strerror(why) +
              "); " +
              (ports.empty() ? std::string("this machine has no /dev/ttyACM* or /dev/ttyUSB*: is "
                                           "the board plugged in?")
                             : "the serial ports here are " + ports + ".");
    } else if (why == EACCES || why == EPERM) {
      error = kPrefix + ShownSetting(path) + " cannot be opened: " + std::strerror(why) + ".";
      if (const std::optional<Refusal> refusal = calls.nodeRefusal(path)) {
        error += " " + refusal->why + ". ";
        // Debian gives serial ports to the group dialout.
        error += refusal->groupAdvice.empty()
                     ? "On Debian serial ports are root:dialout 0660; give this one to the group "
                       "dialout and join it (sudo adduser $USER dialout), then log in again."
                     : refusal->groupAdvice;
      }
    } else if (why == EBUSY) {
      error = Held(calls, path);
    } else {
      error = kPrefix + path + " cannot be opened: " + std::strerror(why) + ".";
    }
    return nullptr;
  }
  auto port = std::make_unique<SerialPort>(fd);
  // The kernel's exclusive mode refuses later opens but lets root through; the lock does not.
  if (ioctl(fd, TIOCEXCL) != 0 && errno == ENOTTY) {
    error = kPrefix + device.Shown() + " is not a serial port.";
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = Held(calls, path);
    return nullptr;
  }
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) {
    error = kPrefix + device.Shown() + " is not a serial port (" + std::strerror(errno) + ").";
    return nullptr;
  }
  // Raw 8N1 with no flow control: every byte of the protocol goes out as it is, 0x0A included.
  cfmakeraw(&mode);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
  mode.c_cflag |= CS8 | CLOCAL | CREAD;
  // With O_NONBLOCK an empty line then reads as EAGAIN, and 0 is left to mean a hang-up.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  cfsetispeed(&mode, baud.code);
  cfsetospeed(&mode, baud.code);
  if (tcsetattr(fd, TCSANOW, &mode) != 0) {
    error = kPrefix + path + " does not take raw 8N1 at " + std::to_string(baud.rate) +
            " baud: " + std::strerror(errno) + ".";
    return nullptr;
  }
  // What came in before the port was ours (an old session's reports) is not this board's answer.
  tcflush(fd, TCIOFLUSH);
  return port;
}

class FirmataBackend final : public Backend {
 public:
  FirmataBackend(const FirmataCalls& calls, const Host& host, const FirmataTiming& timing,
                 const FirmataPins& pins, std::string path, const FirmataSetting& device,
                 FirmataBaud baud)
      : calls_(calls),
        host_(host),
        timing_(timing),
        pins_(pins),
        path_(std::move(path)),
        deviceVariable_(device.variable),
        deviceText_(device.text),
        deviceDefault_(device.isDefault),
        baud_(baud) {}

  // Opens the port and waits for the board; false and error when it answers no Firmata.
  bool Start(std::string& error) {
    port_ = OpenPort(calls_, path_, DeviceSetting(), baud_, error);
    if (!port_) return false;
    wakeStartMs_ = calls_.nowMs();
    queried_ = false;
    while (!listener_.HasVersion()) {
      const int64_t waited = calls_.nowMs() - wakeStartMs_;
      if (!queried_ && waited >= timing_.bootMs) {
        if (!Ask()) break;
      }
      const int64_t until = queried_ ? timing_.bootMs + timing_.answerMs : timing_.bootMs;
      if (queried_ && waited >= until) break;
      if (!port_->Wait(listener_, static_cast<int>(std::min<int64_t>(until - waited, 100)))) break;
    }
    if (!listener_.HasVersion()) {
      error = kPrefix + path_ + " answers no Firmata at " + std::to_string(baud_.rate) +
              " baud: no version report within " + Seconds(timing_.bootMs) + " of opening it" +
              (queried_ ? " and none " + Seconds(timing_.answerMs) + " after asking" : "") +
              (port_->Why().empty() ? "" : " (" + port_->Why() + ")") + "; " + kUploadHint + ".";
      port_.reset();
      return false;
    }
    if (!SetUp()) {
      error = std::string(kPrefix) + "the board on " + path_ +
              " took no settings: " + port_->Why() + ".";
      port_.reset();
      return false;
    }
    return true;
  }

  uint16_t In(uint16_t port) override {
    if (IsPrinterDataPort(port)) return Ready() ? lastData_ : 0;
    const std::optional<StatusLine> status = StatusLineAt(port);
    if (!status) {
      unserved_.Note(port);
      return 0;
    }
    if (!Ready()) return 0;
    if (!port_->Drain(listener_)) {
      Lost();
      return 0;
    }
    const std::optional<uint8_t> pins = listener_.Port(pins_.startSwitch / 8);
    // A switch to ground: the pin reads low while pressed. Unreported, it counts as released.
    const bool pressed = pins && !(*pins & (1u << (pins_.startSwitch % 8)));
    return pressed ? status->Mask() : 0;
  }

  void Out(uint16_t port, uint8_t value) override {
    if (!IsPrinterDataPort(port)) {
      if (!StatusLineAt(port)) unserved_.Note(port);
      return;
    }
    lastData_ = value;
    if (!Ready()) return;
    if (!port_->Send(DataMessages(value))) Lost();
  }

 private:
  FirmataSetting DeviceSetting() const {
    return FirmataSetting(deviceVariable_, deviceDefault_ ? nullptr : deviceText_.c_str(),
                          deviceText_);
  }

  static std::string Seconds(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
  }

  bool Ask() {
    queried_ = true;
    return port_->Send({kReportVersion});
  }

  bool HasPullup() const {
    return listener_.Major() > 2 || (listener_.Major() == 2 && listener_.Minor() >= 5);
  }

  // The digital messages that put value on the data pins: one per Firmata port they touch, each
  // with the port's other pins as the backend keeps them (the switch written high).
  std::vector<uint8_t> DataMessages(uint8_t value) const {
    std::array<int, kPorts> ports;
    ports.fill(-1);
    for (unsigned bit = 0; bit < kDataPins; ++bit) {
      const unsigned pin = pins_.data[bit];
      int& bits = ports[pin / 8];
      if (bits < 0) bits = (pins_.startSwitch / 8 == pin / 8) ? 1 << (pins_.startSwitch % 8) : 0;
      if (value & (1u << bit)) bits |= 1 << (pin % 8);
    }
    std::vector<uint8_t> bytes;
    for (unsigned port = 0; port < kPorts; ++port) {
      if (ports[port] < 0) continue;
      bytes.push_back(static_cast<uint8_t>(kDigitalMessage | port));
      bytes.push_back(static_cast<uint8_t>(ports[port] & 0x7F));
      bytes.push_back(static_cast<uint8_t>(ports[port] >> 7));
    }
    return bytes;
  }

  // The data pins as outputs, the switch as an input with its pull-up, and its port reported.
  bool SetUp() {
    std::vector<uint8_t> bytes;
    for (const uint8_t pin : pins_.data) {
      bytes.insert(bytes.end(), {kSetPinMode, pin, kModeOutput});
    }
    const uint8_t switchPort = pins_.startSwitch / 8;
    if (HasPullup()) {
      bytes.insert(bytes.end(), {kSetPinMode, pins_.startSwitch, kModeInputPullup});
    } else {
      // Before 2.5: an input written high, which turns an AVR pin's pull-up on.
      bytes.insert(bytes.end(), {kSetPinMode, pins_.startSwitch, kModeInput});
      const bool shared = std::any_of(pins_.data.begin(), pins_.data.end(),
                                      [switchPort](uint8_t pin) { return pin / 8 == switchPort; });
      if (!shared) {
        const unsigned bits = 1u << (pins_.startSwitch % 8);
        bytes.insert(bytes.end(),
                     {static_cast<uint8_t>(kDigitalMessage | switchPort),
                      static_cast<uint8_t>(bits & 0x7F), static_cast<uint8_t>(bits >> 7)});
      }
      if (!toldNoPullup_) {
        toldNoPullup_ = true;
        std::fprintf(stderr,
                     "Ravelio.DLL: %s on %s speaks Firmata %d.%d, which has no INPUT_PULLUP: the "
                     "switch's pin %u is an INPUT written high, which turns its pull-up on.\n",
                     listener_.Firmware().empty() ? "the board" : listener_.Firmware().c_str(),
                     path_.c_str(), listener_.Major(), listener_.Minor(), pins_.startSwitch);
      }
    }
    const std::vector<uint8_t> data = DataMessages(lastData_);
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.insert(bytes.end(), {static_cast<uint8_t>(kReportDigital | switchPort), 1});
    return port_->Send(bytes);
  }

  // True while the board serves. After it went away, opens its port again now and then and,
  // without waiting in the call, waits for its version over the calls that follow.
  bool Ready() {
    if (port_ && serving_) return true;
    const int64_t now = calls_.nowMs();
    if (!port_) {
      if (now - lostAtMs_ < timing_.retryMs || now - triedAtMs_ < timing_.retryMs) return false;
      triedAtMs_ = now;
      std::string ignored;
      port_ = OpenPort(calls_, path_, DeviceSetting(), baud_, ignored);
      if (!port_) return false;
      listener_ = Listener{};
      wakeStartMs_ = now;
      queried_ = false;
    }
    if (!port_->Drain(listener_)) {
      port_.reset();
      return false;
    }
    if (!listener_.HasVersion()) {
      const int64_t waited = now - wakeStartMs_;
      if (!queried_ && waited >= timing_.bootMs && !Ask()) port_.reset();
      if (waited >= timing_.bootMs + timing_.answerMs) port_.reset();
      return false;
    }
    if (!SetUp()) {
      port_.reset();
      return false;
    }
    serving_ = true;
    std::fprintf(stderr, "Ravelio.DLL: the board on %s is back; Ravelio.DLL drives it again.\n",
                 path_.c_str());
    return true;
  }

  // The board stopped answering: tell once, and go on without it.
  void Lost() {
    const std::string why = port_->Why();
    port_.reset();
    serving_ = false;
    lostAtMs_ = calls_.nowMs();
    triedAtMs_ = lostAtMs_;
    host_.tell(std::string(Summary()) + "\n" + "The board on " + path_ + " went away (" + why +
               "). Ravelio.DLL goes on unplugged (writes do nothing, reads give 0) and drives it "
               "again once it is plugged back in.");
  }

  const FirmataCalls& calls_;
  const Host host_;
  const FirmataTiming timing_;
  const FirmataPins pins_;
  const std::string path_;
  const char* const deviceVariable_;
  const std::string deviceText_;
  const bool deviceDefault_;
  const FirmataBaud baud_;
  std::unique_ptr<SerialPort> port_;
  Listener listener_;
  bool serving_ = true;  // false between a loss and the version of the board found again
  bool queried_ = false;
  bool toldNoPullup_ = false;
  int64_t wakeStartMs_ = 0;
  int64_t lostAtMs_ = 0;
  int64_t triedAtMs_ = 0;
  uint8_t lastData_ = 0;
  UnservedPorts unserved_{"firmata"};
};

}  // namespace

const FirmataCalls& SystemFirmataCalls() {
  static const FirmataCalls calls = {
      SystemSerialPaths,
      [](const std::string& node) { return NodeHolders("", node, getpid()); },
      [](const std::string& node) { return NodeRefusal("", node); },
      MonotonicMs,
  };
  return calls;
}

std::unique_ptr<Backend> MakeFirmataBackend(const FirmataCalls& calls,
                                            const FirmataSettings& settings,
                                            const FirmataTiming& timing, const Host& host,
                                            std::string& error) {
  FirmataPins pins;
  if (!ParseFirmataPins(settings.data, settings.startSwitch, pins, error)) return nullptr;
  FirmataBaud baud;
  if (!ParseFirmataBaud(settings.baud, baud, error)) return nullptr;
  std::string path = settings.device && *settings.device ? settings.device : "";
  if (path.empty()) {
    const std::vector<std::string> paths = calls.serialPaths();
    if (paths.empty()) {
      error = std::string(kPrefix) +
              "no serial port found: this machine has no /dev/ttyACM* or /dev/ttyUSB* (is the "
              "board plugged in?); RAVELIO_FIRMATA names another port.";
      return nullptr;
    }
    path = paths.front();
  }
  const FirmataSetting shown("RAVELIO_FIRMATA", settings.device, path);
  auto backend = std::make_unique<FirmataBackend>(calls, host, timing, pins, path, shown, baud);
  if (!backend->Start(error)) return nullptr;
  return backend;
}

std::unique_ptr<Backend> MakeFirmataBackend(const Host& host, std::string& error) {
  FirmataSettings settings;
  settings.device = secure_getenv("RAVELIO_FIRMATA");
  settings.baud = secure_getenv("RAVELIO_FIRMATA_BAUD");
  settings.data = secure_getenv("RAVELIO_FIRMATA_DATA");
  settings.startSwitch = secure_getenv("RAVELIO_FIRMATA_SWITCH");
  return MakeFirmataBackend(SystemFirmataCalls(), settings, FirmataTiming{}, host, error);
}

}  // namespace ravelio
