// SPDX-License-Identifier: GPL-3.0-or-later
// The GPIO backend: the printer ports' data byte on eight lines of a GPIO chip and the start
// switch on a ninth, through the kernel's GPIO character device (uAPI v2), with no library.
#include "ravelio/gpio_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "ravelio/message_words.h"
#include "ravelio/pin_list.h"
#include "ravelio/printer_ports.h"
#include "ravelio/system_probes.h"

namespace ravelio {

namespace {

// Where no chip bears a header's label (see HeaderChip).
constexpr std::string_view kFallbackChip = "gpiochip0";
// The eight free lines of a Raspberry Pi's header in the order hobby wiring numbers them 0 to 7.
constexpr std::string_view kDefaultData = "17,18,27,22,23,24,25,4";
constexpr std::string_view kDefaultSwitch = "5";
// Sizes the offset array and the masks alike: (1 << 8) - 1 = 0xFF covers the data lines, and 1 <<
// 8 = 0x100 is the switch.
constexpr unsigned kDataLines = 8;
// The switch comes after the data lines in the one request.
constexpr unsigned kSwitchIndex = kDataLines;
// A plain C string, so one side of the first + must be a std::string; that is why some messages
// below wrap their first literal.
constexpr const char* kPrefix = "RAVELIO_BACKEND=gpio: ";

// A setting as the user gave it, trimmed, or its default when it is unset or blank.
struct Setting {
  const char* variable;
  // Only a view: the string given to the constructor must outlive the Setting and stay unchanged
  // while it is used.
  std::string_view text;
  bool isDefault;

  Setting(const char* variableName, const char* given, std::string_view fallback)
      : variable(variableName), text(TrimmedSetting(given ? given : "")), isDefault(text.empty()) {
    if (isDefault) text = fallback;
  }

  std::string Shown() const { return SettingWords(variable, text, isDefault); }
};

// The number of a chip's device name (4 for gpiochip4).
std::optional<unsigned> ChipNumber(std::string_view name) {
  if (name.rfind("gpiochip", 0) != 0) return std::nullopt;
  const PinEntry number = ParsePinEntry(name.substr(8));
  if (number.kind != PinEntry::kOffset) return std::nullopt;
  return number.offset;
}

// Copies a fixed-size character array from a kernel struct. strnlen stops at size, so a name that
// fills its array without a terminator is not read past the end.
std::string Field(const char* text, std::size_t size) {
  return std::string(text, strnlen(text, size));
}

std::string ChipWords(const gpiochip_info& info) {
  return Field(info.name, sizeof info.name) + " (label " + Field(info.label, sizeof info.label) +
         ", " + std::to_string(info.lines) + (info.lines == 1 ? " line)" : " lines)");
}

class Chip {
 public:
  Chip(const GpioCalls& calls, int fd, std::string path, const gpiochip_info& info)
      : calls_(calls), fd_(fd), path_(std::move(path)), info_(info) {}
  ~Chip() {
    if (fd_ >= 0) calls_.close(fd_);
  }
  // A copy would close the same descriptor a second time, by when its number could belong to
  // another open file.
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  int Fd() const { return fd_; }
  unsigned Lines() const { return info_.lines; }
  std::string Name() const { return Field(info_.name, sizeof info_.name); }
  std::string Words() const { return ChipWords(info_); }

  // What an entry of a setting may be, for messages about one that is none.
  std::string WhatALineIs() const {
    return "a line is an offset from 0 to " + std::to_string(info_.lines - 1) +
           " or a line name (gpioinfo " + Name() + " lists them)";
  }

  // Asks the kernel afresh at each call, so flags and consumer are those of the moment; Holders
  // relies on that after a refused request.
  std::optional<gpio_v2_line_info> Line(unsigned offset) const {
    // Zeroed because the kernel rejects a query whose padding bytes are not zero.
    gpio_v2_line_info line{};
    line.offset = offset;
    if (calls_.ioctl(fd_, GPIO_V2_GET_LINEINFO_IOCTL, &line) != 0) return std::nullopt;
    return line;
  }

  // "line 17 (GPIO17)", or "line 17" for a line without a name.
  std::string LineWords(unsigned offset) const {
    // A failed query only costs the name: the bare number is still good enough for a message.
    const std::optional<gpio_v2_line_info> line = Line(offset);
    const std::string name = line ? Field(line->name, sizeof line->name) : "";
    return "line " + std::to_string(offset) + (name.empty() ? "" : " (" + name + ")");
  }

  // The offset of the line an entry names (an offset or a line name); nullopt and error else.
  std::optional<unsigned> Resolve(std::string_view entry, const Setting& setting,
                                  std::string& error) const {
    const PinEntry parsed = ParsePinEntry(entry);
    if (parsed.kind == PinEntry::kOffset) {
      if (parsed.offset < info_.lines) return parsed.offset;
      error = setting.Shown() + ": line " + ShownSetting(entry) + " is not on " + Words() + "; " +
              WhatALineIs() + ".";
      return std::nullopt;
    }
    for (unsigned offset = 0; offset < info_.lines; ++offset) {
      const std::optional<gpio_v2_line_info> line = Line(offset);
      if (line && Field(line->name, sizeof line->name) == entry) return offset;
    }
    if (parsed.kind == PinEntry::kNumberLike) {
      error = setting.Shown() + ": " + ShownSetting(entry) + " is neither a line offset of " +
              Words() + " (whole numbers in decimal, no sign) nor a line name; " + WhatALineIs() +
              ".";
    } else {
      error = setting.Shown() + ": no line of " + Words() + " is named " + ShownSetting(entry) +
              "; " + WhatALineIs() + ".";
    }
    return std::nullopt;
  }

 private:
  GpioCalls calls_;
  int fd_;
  std::string path_;
  gpiochip_info info_;
};

// Also serves as the test that a descriptor belongs to a GPIO chip at all, since the ioctl fails
// on other files.
std::optional<gpiochip_info> ChipInfo(const GpioCalls& calls, int fd) {
  gpiochip_info info{};
  if (calls.ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) != 0) return std::nullopt;
  return info;
}

// What chips there are, for a message about a chip that is not there.
std::string MachineChips(const GpioCalls& calls) {
  std::string list;
  for (const std::string& path : calls.chipPaths()) {
    std::string words = path;
    const int fd = calls.open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      words += " (cannot be opened: " + std::string(std::strerror(errno)) + ")";
    } else {
      if (const std::optional<gpiochip_info> info = ChipInfo(calls, fd)) words = ChipWords(*info);
      calls.close(fd);
    }
    list += (list.empty() ? "" : ", ") + words;
  }
  return list.empty() ? "this machine has no GPIO chip (no /dev/gpiochip*)"
                      : "this machine has " + list;
}

// Who may open the chip, and how to be let in.
std::string RightsAdvice(const GpioCalls& calls, const std::string& path) {
  struct stat status {};
  if (calls.stat(path.c_str(), &status) != 0) return "";
  const unsigned mode = status.st_mode & 07777;
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", mode);
  const std::string owner = UserName(status.st_uid);
  const std::string group = GroupName(status.st_gid);
  std::string text = " It is " + owner + ":" + group + " " + octal + ": ";
  if ((mode & 0060) == 0060 && status.st_gid != 0) {
    const std::string advice = JoinGroupAdvice(group, SystemGroupMembership(status.st_gid));
    return text + owner + " and the group " + group + " may open it." +
           (advice.empty() ? "" : " " + advice);
  }
  return text + owner +
         " alone may open it. Give the GPIO chips to the group gpio with a udev rule and join "
         "that group (the user's guide shows how, in \"Lamps on a Raspberry Pi\"); never run the "
         "program as root.";
}

// The chip of a Raspberry Pi's header, by its driver's label, in this order: the Pi 5's RP1
// (on kernels before about 6.6.47 it is gpiochip4, and gpiochip0 the SoC's own 32 lines, where
// the default offsets exist too), then the SoC's pin controller of a Pi 5, a Pi 4, earlier Pis.
// Else gpiochip0. Standard error says which and why.
std::string HeaderChip(const GpioCalls& calls) {
  constexpr std::array<std::string_view, 4> kLabels = {"pinctrl-rp1", "pinctrl-bcm2712",
                                                       "pinctrl-bcm2711", "pinctrl-bcm2835"};
  std::array<std::optional<gpiochip_info>, kLabels.size()> found;
  std::string unread;
  for (const std::string& path : calls.chipPaths()) {
    const int fd = calls.open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      unread += (unread.empty() ? "" : ", ") + path + " (" + std::strerror(errno) + ")";
      continue;
    }
    const std::optional<gpiochip_info> info = ChipInfo(calls, fd);
    calls.close(fd);
    if (!info) continue;
    const std::string label = Field(info->label, sizeof info->label);
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
      if (label == kLabels[i] && !found[i]) found[i] = info;
    }
  }
  for (std::size_t i = 0; i < kLabels.size(); ++i) {
    if (!found[i]) continue;
    std::fprintf(stderr,
                 "Ravelio.DLL: the gpio backend takes %s, the first chip labelled %s (a Raspberry "
                 "Pi's header); RAVELIO_GPIO_CHIP chooses another.\n",
                 ChipWords(*found[i]).c_str(), std::string(kLabels[i]).c_str());
    return Field(found[i]->name, sizeof found[i]->name);
  }
  std::fprintf(stderr,
               "Ravelio.DLL: the gpio backend takes %s: no chip is labelled pinctrl-rp1, "
               "pinctrl-bcm2712, pinctrl-bcm2711 or pinctrl-bcm2835 (a Raspberry Pi's header)%s%s; "
               "RAVELIO_GPIO_CHIP chooses another.\n",
               std::string(kFallbackChip).c_str(),
               unread.empty() ? "" : ", and these chips could not be opened to read their labels: ",
               unread.c_str());
  return std::string(kFallbackChip);
}

// The chip RAVELIO_GPIO_CHIP names: a path (/dev/gpiochip0), a name (gpiochip0) or a label.
std::unique_ptr<Chip> OpenChip(const GpioCalls& calls, const Setting& setting, std::string& error) {
  const std::string text(setting.text);
  std::string path;
  if (text.find('/') != std::string::npos) {
    path = text;
  } else if (ChipNumber(text)) {
    path = "/dev/" + text;
  } else {
    std::string refused;  // a chip this user may not open, which may be the one named
    for (const std::string& candidate : calls.chipPaths()) {
      const int fd = calls.open(candidate.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        if (refused.empty() && (errno == EACCES || errno == EPERM)) refused = candidate;
        continue;
      }
      const std::optional<gpiochip_info> info = ChipInfo(calls, fd);
      if (info && Field(info->label, sizeof info->label) == text) {
        return std::make_unique<Chip>(calls, fd, candidate, *info);
      }
      calls.close(fd);
    }
    error = kPrefix + setting.Shown() + " names no GPIO chip by path, name or label; " +
            MachineChips(calls) + ".";
    if (!refused.empty()) error += " About " + refused + ":" + RightsAdvice(calls, refused);
    return nullptr;
  }
  const int fd = calls.open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int why = errno;
    if (why == ENOENT) {
      error = kPrefix + setting.Shown() + ": " + ShownSetting(path) + " does not exist; " +
              MachineChips(calls) + ".";
    } else if (why == EACCES || why == EPERM) {
      error = kPrefix + ShownSetting(path) + " cannot be opened: " + std::strerror(why) + "." +
              RightsAdvice(calls, path);
    } else {
      error = kPrefix + ShownSetting(path) + " cannot be opened: " + std::strerror(why) + ".";
    }
    return nullptr;
  }
  const std::optional<gpiochip_info> info = ChipInfo(calls, fd);
  if (!info) {
    error = kPrefix + setting.Shown() + ": " + path + " is not a GPIO chip (" +
            std::strerror(errno) + ").";
    calls.close(fd);
    return nullptr;
  }
  return std::make_unique<Chip>(calls, fd, path, *info);
}

// The nine offsets of the request: the data lines, bit 0 first, then the switch.
std::optional<std::array<unsigned, kDataLines + 1>> ChooseLines(const Chip& chip,
                                                                const Setting& data,
                                                                const Setting& startSwitch,
                                                                std::string& error) {
  std::array<unsigned, kDataLines + 1> offsets{};
  const std::vector<std::string_view> entries = ListEntries(data.text);
  const std::string takes = "it takes eight lines of " + chip.Words() +
                            ", bit 0 first, comma-separated; " + chip.WhatALineIs() + ".";
  if (entries.size() > 1 && entries.back().empty()) {
    error = kPrefix + data.Shown() + " ends in a comma; " + takes;
    return std::nullopt;
  }
  if (entries.size() != kDataLines) {
    error = kPrefix + data.Shown() + NamesCountWords(entries.size(), "line") + "; " + takes;
    return std::nullopt;
  }
  for (unsigned bit = 0; bit < kDataLines; ++bit) {
    if (entries[bit].empty()) {
      error = kPrefix + data.Shown() + EmptyEntryWords(bit, "line") + "; " + takes;
      return std::nullopt;
    }
    const std::optional<unsigned> offset = chip.Resolve(entries[bit], data, error);
    if (!offset) {
      error = kPrefix + error;
      return std::nullopt;
    }
    offsets[bit] = *offset;
    for (unsigned earlier = 0; earlier < bit; ++earlier) {
      if (offsets[earlier] == *offset) {
        error =
            kPrefix + data.Shown() + ": " + chip.LineWords(*offset) + NamedTwiceWords(earlier, bit);
        return std::nullopt;
      }
    }
  }
  if (startSwitch.text.find(',') != std::string_view::npos) {
    error = kPrefix + startSwitch.Shown() + " names more than one line; it takes one line of " +
            chip.Words() + ": " + chip.WhatALineIs() + ".";
    return std::nullopt;
  }
  const std::optional<unsigned> switchOffset = chip.Resolve(startSwitch.text, startSwitch, error);
  if (!switchOffset) {
    error = kPrefix + error;
    return std::nullopt;
  }
  for (unsigned bit = 0; bit < kDataLines; ++bit) {
    if (offsets[bit] == *switchOffset) {
      error = kPrefix + startSwitch.Shown() + ": " + chip.LineWords(*switchOffset) +
              AlsoADataEntryWords(bit, "line", data.Shown());
      return std::nullopt;
    }
  }
  offsets[kSwitchIndex] = *switchOffset;
  return offsets;
}

// Who holds which of the lines, after a request was refused as busy: each holder with its lines.
std::string Holders(const Chip& chip, const std::array<unsigned, kDataLines + 1>& offsets) {
  struct Held {
    std::string consumer;
    std::vector<std::string> words;
    std::vector<unsigned> offsets;
  };
  std::vector<Held> holders;
  for (const unsigned offset : offsets) {
    const std::optional<gpio_v2_line_info> line = chip.Line(offset);
    if (!line || !(line->flags & GPIO_V2_LINE_FLAG_USED)) continue;
    const std::string consumer = Field(line->consumer, sizeof line->consumer);
    const std::string name = Field(line->name, sizeof line->name);
    auto holder = std::find_if(holders.begin(), holders.end(),
                               [&consumer](const Held& h) { return h.consumer == consumer; });
    if (holder == holders.end()) holder = holders.insert(holders.end(), {consumer, {}, {}});
    holder->words.push_back(std::to_string(offset) + (name.empty() ? "" : " (" + name + ")"));
    holder->offsets.push_back(offset);
  }
  // The processes behind the requests, where the kernel tells (Debian 12's does) and this user
  // may look.
  const std::vector<LineHolder> processes = GpioLineHolders("", chip.Name(), getpid());
  std::string text;
  for (const Held& held : holders) {
    std::string list;
    for (std::size_t i = 0; i < held.words.size(); ++i) {
      if (i > 0) list += i + 1 == held.words.size() ? " and " : ", ";
      list += held.words[i];
    }
    text += (text.empty() ? "" : ", ") + std::string(held.words.size() == 1 ? "line " : "lines ") +
            list + " by " +
            (held.consumer.empty() ? std::string("a holder that gave no name")
                                   : "\"" + held.consumer + "\"");
    std::vector<Holder> behind;
    for (const LineHolder& process : processes) {
      if (std::any_of(process.lines.begin(), process.lines.end(), [&held](unsigned line) {
            return std::find(held.offsets.begin(), held.offsets.end(), line) != held.offsets.end();
          })) {
        behind.push_back(process.holder);
      }
    }
    if (!behind.empty()) {
      text += (behind.size() == 1 ? " in process " : " in processes ") + HolderWords(behind);
    }
  }
  return text;
}

class GpioBackend final : public Backend {
 public:
  GpioBackend(const GpioCalls& calls, const Host& host, int lineFd, std::string chipWords)
      : calls_(calls), host_(host), lineFd_(lineFd), chipWords_(std::move(chipWords)) {}

  // Closing the request gives the lines back; the kernel does the same when the process dies.
  ~GpioBackend() override {
    if (lineFd_ >= 0) calls_.close(lineFd_);
  }

  uint16_t In(uint16_t port) override {
    // Lines that were lost read 0, as the unplugged library does.
    if (IsPrinterDataPort(port)) return lineFd_ >= 0 ? data_ : 0;
    const std::optional<StatusLine> status = StatusLineAt(port);
    if (!status) {
      unserved_.Note(port);
      return 0;
    }
    if (lineFd_ < 0) return 0;
    gpio_v2_line_values values{};
    values.mask = 1ull << kSwitchIndex;
    if (calls_.ioctl(lineFd_, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) != 0) {
      Lost(errno);
      return 0;
    }
    // Active-low: a switch that pulls the line to ground reads as set.
    return (values.bits & values.mask) ? status->Mask() : 0;
  }

  // One call sets all eight data lines at once. A status register cannot be written.
  void Out(uint16_t port, uint8_t value) override {
    if (!IsPrinterDataPort(port)) {
      if (!StatusLineAt(port)) unserved_.Note(port);
      return;
    }
    data_ = value;
    if (lineFd_ < 0) return;
    gpio_v2_line_values values{};
    values.bits = value;
    values.mask = (1ull << kDataLines) - 1;
    if (calls_.ioctl(lineFd_, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) != 0) Lost(errno);
  }

 private:
  // The chip went away (a USB board unplugged) or refuses its lines: said once, then unplugged.
  void Lost(int why) {
    calls_.close(lineFd_);
    lineFd_ = -1;
    host_.tell(std::string("GPIO の線が応答しなくなりました。\n") + kPrefix + "the lines of " +
               chipWords_ + " no longer answer (" + std::strerror(why) +
               "); from now on writes do nothing and reads give 0.");
  }

  GpioCalls calls_;
  Host host_;
  int lineFd_;
  std::string chipWords_;
  uint8_t data_ = 0;
  UnservedPorts unserved_{"gpio"};
};

std::vector<std::string> SystemChipPaths() {
  std::vector<std::pair<unsigned, std::string>> found;
  if (DIR* dev = opendir("/dev")) {
    while (const dirent* entry = readdir(dev)) {
      const std::string_view name = entry->d_name;
      if (const std::optional<unsigned> number = ChipNumber(name)) {
        found.emplace_back(*number, "/dev/" + std::string(name));
      }
    }
    closedir(dev);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& [number, path] : found) paths.push_back(std::move(path));
  return paths;
}

}  // namespace

const GpioCalls& SystemGpioCalls() {
  // Built once, at the first call, and valid until the program ends. The lambdas give fixed
  // signatures to open and ioctl, which are variadic and cannot be stored as such pointers
  // directly.
  static const GpioCalls calls = {
      SystemChipPaths,
      [](const char* path, int flags) { return ::open(path, flags); },
      [](int fd) { return ::close(fd); },
      [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); },
      [](const char* path, struct stat* status) { return ::stat(path, status); },
  };
  return calls;
}

std::unique_ptr<Backend> MakeGpioBackend(const GpioCalls& calls, const GpioSettings& settings,
                                         const Host& host, std::string& error) {
  const bool chipGiven = !TrimmedSetting(settings.chip ? settings.chip : "").empty();
  const std::string defaultChip = chipGiven ? std::string(kFallbackChip) : HeaderChip(calls);
  const Setting chipSetting("RAVELIO_GPIO_CHIP", settings.chip, defaultChip);
  const Setting data("RAVELIO_GPIO_DATA", settings.data, kDefaultData);
  const Setting startSwitch("RAVELIO_GPIO_SWITCH", settings.startSwitch, kDefaultSwitch);
  const std::unique_ptr<Chip> chip = OpenChip(calls, chipSetting, error);
  if (!chip) return nullptr;
  const auto offsets = ChooseLines(*chip, data, startSwitch, error);
  if (!offsets) return nullptr;

  gpio_v2_line_request request{};
  std::copy(offsets->begin(), offsets->end(), request.offsets);
  request.num_lines = kDataLines + 1;
  std::strncpy(request.consumer, kGpioConsumer, sizeof request.consumer - 1);
  request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
  // The switch: an input pulled up, which a switch to ground pulls low; low reads as set.
  request.config.num_attrs = 2;
  request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
  request.config.attrs[0].attr.flags =
      GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_ACTIVE_LOW | GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
  request.config.attrs[0].mask = 1ull << kSwitchIndex;
  // The lamps start dark.
  request.config.attrs[1].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  request.config.attrs[1].attr.values = 0;
  request.config.attrs[1].mask = (1ull << kDataLines) - 1;
  if (calls.ioctl(chip->Fd(), GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
    const int why = errno;
    const std::string holders = why == EBUSY ? Holders(*chip, *offsets) : "";
    if (!holders.empty()) {
      error = kPrefix + std::string("lines of ") + chip->Words() + " are held: " + holders +
              ". Their holder must let them go first (gpioinfo lists every line's holder).";
    } else {
      error = kPrefix + std::string("the lines of ") + chip->Words() +
              " cannot be requested: " + std::strerror(why) + ".";
    }
    return nullptr;
  }
  // The request's descriptor holds the lines; the chip's is no longer needed.
  return std::make_unique<GpioBackend>(calls, host, request.fd, chip->Words());
}

std::unique_ptr<Backend> MakeGpioBackend(const Host& host, std::string& error) {
  GpioSettings settings;
  settings.chip = secure_getenv("RAVELIO_GPIO_CHIP");
  settings.data = secure_getenv("RAVELIO_GPIO_DATA");
  settings.startSwitch = secure_getenv("RAVELIO_GPIO_SWITCH");
  return MakeGpioBackend(SystemGpioCalls(), settings, host, error);
}

}  // namespace ravelio
