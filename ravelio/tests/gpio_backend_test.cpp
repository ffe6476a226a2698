// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/gpio_backend.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/testing/row_name.h"

namespace ravelio {
namespace {

// A fake of the kernel's GPIO character devices: chips with named lines, and one line request
// whose calls it records.
struct FakeLine {
  // Empty for a line without a name, as some tests set up.
  std::string name;
  std::string consumer;  // set while held
  // The GET_LINE fake sets this together with the consumer. Tests also set it by hand to play
  // another program, with an empty consumer standing for a holder that gave no name.
  bool held = false;
};

// Tests fill in path, label and lines in that order and leave the rest at defaults, so the order
// of the first three fields matters. The zeroed status makes user and group 0, which is root.
struct FakeChip {
  std::string path;
  std::string label;
  std::vector<FakeLine> lines;
  int openErrno = 0;      // what open() fails with, 0 for success
  bool isGpio = true;     // false: the chip-info call fails as on any other device
  struct stat status {};  // what stat() gives
};

// The descriptor of the granted line request. It must differ from the chip descriptors, which
// count up from 10, because FakeIoctl and the fake close tell a request from a chip by this number
// alone.
constexpr int kRequestFd = 100;

// The state behind the fake calls. Each test gets a fresh one from its fixture, sets errors or
// line states in it before or between backend calls, and reads the recorded calls afterwards.
struct FakeSystem {
  std::vector<FakeChip> chips;
  // Holds an index into chips. An entry goes away on close, so an empty map at the end of a test
  // means that no chip was left open.
  std::map<int, std::size_t> chipFds;  // open descriptor -> chip
  int nextFd = 10;
  bool requestOpen = false;
  // Copied before the offsets are checked, so it shows a refused request too, and its fd is not
  // yet the one handed back.
  gpio_v2_line_request request{};  // as the last GET_LINE call gave it
  int getLineCalls = 0;
  // Successful SET_VALUES calls in order. A call that fails with valuesErrno is not added.
  std::vector<gpio_v2_line_values> sets;
  int gets = 0;
  // Bits are numbered by a line's index in the request, not by its offset on the chip. The switch
  // comes after the eight data lines, so pressed is 1u << 8.
  uint64_t switchBits = 0;  // what GET_VALUES reports for the switch (active-low already applied)
  int valuesErrno = 0;      // what SET_VALUES and GET_VALUES fail with, 0 for success

  // Gives nullptr for a descriptor that was never opened or is already closed, which FakeIoctl
  // turns into EBADF.
  FakeChip* ChipOf(int fd) {
    const auto it = chipFds.find(fd);
    return it == chipFds.end() ? nullptr : &chips[it->second];
  }
};

// The lambdas in kFakeCalls capture nothing, so they reach the running test's system through this
// pointer. SetUp sets it and TearDown clears it, so a backend must be destroyed before the test
// body ends, as its close call still uses it.
FakeSystem* fake = nullptr;

// Fills a fixed-size kernel text field. The memset and the size - 1 keep the last byte zero, so a
// text that is too long is cut and still terminated.
void Copy(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::strncpy(field, text.c_str(), size - 1);
}

// Answers for the line request first and for chips after that. A failure is written as "errno = X,
// -1": the comma operator sets errno, then yields -1, as the real call would report it. A request
// code not handled here fails the test, so a backend that starts to use another call needs a case
// here.
int FakeIoctl(int fd, unsigned long request, void* argument) {
  if (fd == kRequestFd) {
    if (!fake->requestOpen) return errno = EBADF, -1;
    auto* values = static_cast<gpio_v2_line_values*>(argument);
    // Checked before the call is recorded or counted, so sets and gets hold successful calls
    // alone.
    if (fake->valuesErrno != 0) return errno = fake->valuesErrno, -1;
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL) {
      fake->sets.push_back(*values);
      return 0;
    }
    if (request == GPIO_V2_LINE_GET_VALUES_IOCTL) {
      ++fake->gets;
      // As the kernel does, reports just the lines asked for. A backend that left the switch out
      // of its mask would read 0 here.
      values->bits = fake->switchBits & values->mask;
      return 0;
    }
    ADD_FAILURE() << "an unexpected call on the line request: " << request;
    return errno = ENOTTY, -1;
  }
  FakeChip* chip = fake->ChipOf(fd);
  if (!chip) return errno = EBADF, -1;
  if (!chip->isGpio) return errno = ENOTTY, -1;
  if (request == GPIO_GET_CHIPINFO_IOCTL) {
    auto* info = static_cast<gpiochip_info*>(argument);
    // Takes what follows the last slash: /dev/gpiochip0 becomes gpiochip0. Without a slash, rfind
    // gives npos, npos + 1 wraps to 0 and the whole path is used.
    Copy(info->name, sizeof info->name, chip->path.substr(chip->path.rfind('/') + 1));
    Copy(info->label, sizeof info->label, chip->label);
    info->lines = static_cast<uint32_t>(chip->lines.size());
    return 0;
  }
  if (request == GPIO_V2_GET_LINEINFO_IOCTL) {
    auto* info = static_cast<gpio_v2_line_info*>(argument);
    // On a chip of 28 lines, offsets 0 to 27 answer and 28 is EINVAL.
    if (info->offset >= chip->lines.size()) return errno = EINVAL, -1;
    const FakeLine& line = chip->lines[info->offset];
    Copy(info->name, sizeof info->name, line.name);
    Copy(info->consumer, sizeof info->consumer, line.consumer);
    info->flags = line.held ? GPIO_V2_LINE_FLAG_USED : 0;
    return 0;
  }
  if (request == GPIO_V2_GET_LINE_IOCTL) {
    auto* lines = static_cast<gpio_v2_line_request*>(argument);
    ++fake->getLineCalls;
    fake->request = *lines;
    // Checks every offset before the loop below takes the first line, so a refused request leaves
    // no line held.
    for (uint32_t i = 0; i < lines->num_lines; ++i) {
      if (lines->offsets[i] >= chip->lines.size()) return errno = EINVAL, -1;
      if (chip->lines[lines->offsets[i]].held) return errno = EBUSY, -1;
    }
    for (uint32_t i = 0; i < lines->num_lines; ++i) {
      // The consumer stored here is what a later line-info call reports and what the fake close
      // looks for when it frees the lines.
      chip->lines[lines->offsets[i]].held = true;
      chip->lines[lines->offsets[i]].consumer = lines->consumer;
    }
    fake->requestOpen = true;
    lines->fd = kRequestFd;
    return 0;
  }
  ADD_FAILURE() << "an unexpected call on a chip: " << request;
  return errno = ENOTTY, -1;
}

// The entries are matched by position: list the chip paths, open, close, ioctl, stat.
const GpioCalls kFakeCalls = {
    [] {
      std::vector<std::string> paths;
      for (const FakeChip& chip : fake->chips) paths.push_back(chip.path);
      return paths;
    },
    [](const char* path, int flags) -> int {
      EXPECT_TRUE(flags & O_CLOEXEC) << "a child program would inherit " << path;
      for (std::size_t i = 0; i < fake->chips.size(); ++i) {
        if (fake->chips[i].path != path) continue;
        if (fake->chips[i].openErrno != 0) return errno = fake->chips[i].openErrno, -1;
        // Descriptors are not reused, so one used after its close is no longer found instead of
        // meaning another chip.
        fake->chipFds[fake->nextFd] = i;
        return fake->nextFd++;
      }
      return errno = ENOENT, -1;
    },
    [](int fd) -> int {
      // Closing the request frees its lines, as the kernel does. They are found by the consumer
      // label, so lines that a test gave to another holder stay held.
      if (fd == kRequestFd && fake->requestOpen) {
        fake->requestOpen = false;
        for (FakeChip& chip : fake->chips) {
          for (FakeLine& line : chip.lines) {
            if (line.consumer == kGpioConsumer) line = {line.name, "", false};
          }
        }
        return 0;
      }
      // erase gives 0 for an unknown descriptor, so closing a chip twice fails the test as well.
      if (fake->chipFds.erase(fd) == 0) ADD_FAILURE() << "closed a descriptor never opened: " << fd;
      return 0;
    },
    FakeIoctl,
    [](const char* path, struct stat* status) -> int {
      // Ignores openErrno, because the owner and mode of a device can be read even when opening it
      // is refused. The messages about who may open a chip depend on that.
      for (const FakeChip& chip : fake->chips) {
        if (chip.path == path) {
          *status = chip.status;
          return 0;
        }
      }
      return errno = ENOENT, -1;
    },
};

// What the backend told the user through kHost, in order. It is shared by the tests, so SetUp
// empties it.
std::vector<std::string> Tells;
void Tell(const std::string& message) {
  Tells.push_back(message);
}
void Doubt() {}
constexpr Host kHost{Tell, Doubt};

// A chip shaped like a Raspberry Pi's header: 28 lines named GPIO0 to GPIO27.
FakeChip Header(const std::string& path, const std::string& label) {
  FakeChip chip{path, label, {}};
  for (int i = 0; i < 28; ++i) chip.lines.push_back({"GPIO" + std::to_string(i), "", false});
  // With the zeroed owner and group this reads as root:root 0600, which the tests of refused opens
  // rely on.
  chip.status.st_mode = S_IFCHR | 0600;
  return chip;
}

// Sets up two chips, a 28-line header and a one-line expander, so that a search by label has a
// choice and a line can be missing from a chip that does exist.
class GpioBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_.chips = {Header("/dev/gpiochip0", "pinctrl-bcm2711"),
                     FakeChip{"/dev/gpiochip1", "expander", {{"LED", "", false}}}};
    fake = &system_;
    Tells.clear();
  }
  void TearDown() override { fake = nullptr; }

  // Clears error_ first, so after several calls it holds the text of the last one alone.
  std::unique_ptr<Backend> Make(GpioSettings settings = {}) {
    error_.clear();
    return MakeGpioBackend(kFakeCalls, settings, kHost, error_);
  }

  // The request's offsets, the data lines first.
  std::vector<unsigned> Offsets() const {
    return {system_.request.offsets, system_.request.offsets + system_.request.num_lines};
  }

  FakeSystem system_;
  std::string error_;
};

TEST_F(GpioBackendTest, DefaultsRequestTheHeadersLinesInOneRequest) {
  std::unique_ptr<Backend> backend = Make();
  ASSERT_NE(backend, nullptr) << error_;
  EXPECT_EQ(system_.getLineCalls, 1);
  EXPECT_EQ(Offsets(), (std::vector<unsigned>{17, 18, 27, 22, 23, 24, 25, 4, 5}));
  EXPECT_STREQ(system_.request.consumer, "Ravelio.DLL");
  const gpio_v2_line_config& config = system_.request.config;
  EXPECT_EQ(config.flags, GPIO_V2_LINE_FLAG_OUTPUT);
  // The switch (index 8): an input with the pull-up, active-low. The lamps start dark.
  bool switchSet = false;
  bool lampsDark = false;
  // Attributes may come in any order, so they are recognised by id, and the two flags show that
  // both were really there.
  for (uint32_t i = 0; i < config.num_attrs; ++i) {
    const gpio_v2_line_config_attribute& a = config.attrs[i];
    if (a.attr.id == GPIO_V2_LINE_ATTR_ID_FLAGS) {
      // Attribute masks count positions in the request: the switch is bit 8 although its offset on
      // the chip is 5.
      EXPECT_EQ(a.mask, 1u << 8);
      EXPECT_EQ(a.attr.flags, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_ACTIVE_LOW |
                                  GPIO_V2_LINE_FLAG_BIAS_PULL_UP);
      switchSet = true;
    } else if (a.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES) {
      EXPECT_EQ(a.mask, 0xFFu);
      EXPECT_EQ(a.attr.values, 0u);
      lampsDark = true;
    }
  }
  EXPECT_TRUE(switchSet);
  EXPECT_TRUE(lampsDark);
  // Only the request stays open, and it goes with the backend.
  EXPECT_TRUE(system_.chipFds.empty());
  EXPECT_TRUE(system_.requestOpen);
  backend.reset();
  EXPECT_FALSE(system_.requestOpen);
  // Destroying the backend closes the request, and that frees its lines for the next program.
  EXPECT_FALSE(system_.chips[0].lines[17].held);
}

TEST_F(GpioBackendTest, EveryDataAddressSetsAllEightLinesInOneCall) {
  std::unique_ptr<Backend> backend = Make();
  ASSERT_NE(backend, nullptr) << error_;
  const uint16_t data[] = {0x40, 0x3BC, 0x378, 0x278};
  uint8_t value = 0x01;
  for (const uint16_t port : data) {
    // Gives a different byte for each address, 0x53, 0x49, 0x2B and 0xD1 with the carry cut off,
    // so a value left over from the address before would be noticed.
    value = static_cast<uint8_t>(value * 3 + 0x50);
    system_.sets.clear();
    backend->Out(port, value);
    ASSERT_EQ(system_.sets.size(), 1u) << std::hex << port;
    EXPECT_EQ(system_.sets[0].mask, 0xFFu);
    // Bit n of the byte is bit n of the request, so no reordering is needed between the two.
    EXPECT_EQ(system_.sets[0].bits, value);
    // Every data address reads back the byte last written, with no call.
    for (const uint16_t other : data) EXPECT_EQ(backend->In(other), value) << std::hex << other;
  }
  // The status addresses cannot be written; other addresses are not there.
  system_.sets.clear();
  for (const uint16_t port : {0x379, 0x42, 0x37A, 0x41, 0x00, 0x3BE}) backend->Out(port, 0xFF);
  EXPECT_TRUE(system_.sets.empty());
  // Reading a data address back gives the remembered byte, so up to here the lines were never
  // asked.
  EXPECT_EQ(system_.gets, 0);
}

TEST_F(GpioBackendTest, TheSwitchSetsEachPortsStatusBitWhilePressed) {
  std::unique_ptr<Backend> backend = Make();
  ASSERT_NE(backend, nullptr) << error_;
  struct Status {
    uint16_t port;
    uint16_t pressed;
  };
  // The pressed switch shows as bit 2 at 0x42 and as bit 7 at the three printer status addresses.
  const Status statuses[] = {{0x42, 0x04}, {0x3BD, 0x80}, {0x379, 0x80}, {0x279, 0x80}};
  for (const Status& s : statuses) {
    system_.switchBits = 1u << 8;
    EXPECT_EQ(backend->In(s.port), s.pressed) << std::hex << s.port;
    system_.switchBits = 0;
    EXPECT_EQ(backend->In(s.port), 0) << std::hex << s.port;
  }
  // Four addresses, read pressed and released: each status read asks the lines anew, and nothing
  // is cached.
  EXPECT_EQ(system_.gets, 8);
  system_.switchBits = 1u << 8;
  // The switch is pressed here, so a 0 comes from the address not being served, and the unchanged
  // count shows that the lines were not asked.
  for (const uint16_t port : {0x37A, 0x41, 0x43, 0x27A, 0x80}) EXPECT_EQ(backend->In(port), 0);
  EXPECT_EQ(system_.gets, 8);
}

TEST_F(GpioBackendTest, LinesThatStopAnsweringAreToldOnceThenLeftAlone) {
  std::unique_ptr<Backend> backend = Make();
  ASSERT_NE(backend, nullptr) << error_;
  // This write succeeds and is the single entry in sets that the end of the test expects.
  backend->Out(0x378, 0x0F);
  system_.valuesErrno = ENODEV;
  backend->Out(0x378, 0xF0);
  ASSERT_EQ(Tells.size(), 1u);
  // rfind with position 0 matches at the start alone, so this tests how the message begins. The
  // Japanese line comes first and the English detail follows.
  EXPECT_EQ(Tells[0].rfind("GPIO の線が応答しなくなりました。\nRAVELIO_BACKEND=gpio: ", 0), 0u)
      << Tells[0];
  EXPECT_NE(Tells[0].find("gpiochip0 (label pinctrl-bcm2711, 28 lines)"), std::string::npos);
  EXPECT_NE(Tells[0].find(std::strerror(ENODEV)), std::string::npos) << Tells[0];
  // The backend closes the request at the first failure, which also lets go of the lines.
  EXPECT_FALSE(system_.requestOpen);
  // Pressed on purpose: the 0 read next must come from the lost device and not from a released
  // switch.
  system_.switchBits = 1u << 8;
  EXPECT_EQ(backend->In(0x379), 0);
  EXPECT_EQ(backend->In(0x378), 0) << "a lost device reads 0";
  backend->Out(0x378, 0x01);
  EXPECT_EQ(Tells.size(), 1u);
  EXPECT_EQ(system_.sets.size(), 1u);
}

// A row with offsets expects a backend; a row without them expects a refusal containing each part
// of said.
struct SettingsRow {
  const char* name;
  GpioSettings settings;
  std::vector<unsigned> offsets;  // of the request made, data lines then the switch
  std::vector<const char*> said;  // parts of the refusal, when none is made
};

// Lets a failed case show its row by name.
std::ostream& operator<<(std::ostream& out, const SettingsRow& row) {
  return out << row.name;
}

class GpioSettingsTest : public GpioBackendTest,
                         public ::testing::WithParamInterface<SettingsRow> {};

TEST_P(GpioSettingsTest, ChoosesTheNamedLinesOrSaysWhatTheChipHas) {
  const SettingsRow& row = GetParam();
  std::unique_ptr<Backend> backend = Make(row.settings);
  if (!row.offsets.empty()) {
    ASSERT_NE(backend, nullptr) << error_;
    EXPECT_EQ(Offsets(), row.offsets);
    return;
  }
  EXPECT_EQ(backend, nullptr);
  // Settings are checked before any line is requested, so a mistake in them cannot disturb lines
  // that are in use.
  EXPECT_EQ(system_.getLineCalls, 0) << "refused settings must request nothing";
  EXPECT_EQ(error_.rfind("RAVELIO_BACKEND=gpio: ", 0), 0u) << error_;
  EXPECT_EQ(error_.find('\n'), std::string::npos) << error_;
  for (const char* part : row.said) EXPECT_NE(error_.find(part), std::string::npos) << error_;
  EXPECT_TRUE(system_.chipFds.empty()) << "a refusal leaves a chip open";
}

// nullptr stands for a setting that was not given. An empty text is expected to choose the default
// as well, as the first row checks.
GpioSettings Settings(const char* chip, const char* data, const char* startSwitch) {
  GpioSettings settings;
  settings.chip = chip;
  settings.data = data;
  settings.startSwitch = startSwitch;
  return settings;
}

// The default data lines for bits 0 to 7, then the default switch line.
const std::vector<unsigned> kDefaultOffsets = {17, 18, 27, 22, 23, 24, 25, 4, 5};
constexpr const char* kChipWords = "gpiochip0 (label pinctrl-bcm2711, 28 lines)";

INSTANTIATE_TEST_SUITE_P(
    Rows, GpioSettingsTest,
    ::testing::Values(
        SettingsRow{"EmptyTextsAreTheDefaults", Settings("", "", ""), kDefaultOffsets, {}},
        SettingsRow{
            "ChipByPath", Settings("/dev/gpiochip0", nullptr, nullptr), kDefaultOffsets, {}},
        SettingsRow{
            "ChipByLabel", Settings("pinctrl-bcm2711", nullptr, nullptr), kDefaultOffsets, {}},
        SettingsRow{"NamesAndOffsetsMixedWithBlanks",
                    Settings("gpiochip0", " GPIO7 ,6,GPIO5, 4,GPIO3,2 ,GPIO1,0", "GPIO8"),
                    {7, 6, 5, 4, 3, 2, 1, 0, 8},
                    {}},
        SettingsRow{"NoSuchChipListsTheChips",
                    Settings("gpiochip7", nullptr, nullptr),
                    {},
                    {"RAVELIO_GPIO_CHIP=gpiochip7: /dev/gpiochip7 does not exist", kChipWords,
                     "gpiochip1 (label expander, 1 line)"}},
        SettingsRow{"NoSuchLabel",
                    Settings("pinctrl-bcm2835", nullptr, nullptr),
                    {},
                    {"RAVELIO_GPIO_CHIP=pinctrl-bcm2835 names no GPIO chip by path, name or label",
                     kChipWords}},
        SettingsRow{"SevenDataLines",
                    Settings(nullptr, "1,2,3,4,6,7,8", nullptr),
                    {},
                    {"RAVELIO_GPIO_DATA=1,2,3,4,6,7,8 names 7 lines; it takes eight", kChipWords}},
        SettingsRow{"NineDataLines",
                    Settings(nullptr, "1,2,3,4,6,7,8,9,10", nullptr),
                    {},
                    {"names 9 lines"}},
        SettingsRow{"AnEmptyEntry",
                    Settings(nullptr, "1,2,3,,6,7,8,9", nullptr),
                    {},
                    {"RAVELIO_GPIO_DATA=1,2,3,,6,7,8,9: the line of bit 3 is empty"}},
        SettingsRow{"ALineTwice",
                    Settings(nullptr, "1,2,3,GPIO2,6,7,8,9", nullptr),
                    {},
                    {"line 2 (GPIO2) is named twice, for bit 1 and bit 3"}},
        SettingsRow{"AnOffsetBeyondTheChip",
                    Settings(nullptr, "1,2,3,28,6,7,8,9", nullptr),
                    {},
                    {"line 28 is not on ", kChipWords, "its lines are 0 to 27"}},
        SettingsRow{"AMissingName",
                    Settings(nullptr, "1,2,3,GPIO99,6,7,8,9", nullptr),
                    {},
                    {"no line of ", kChipWords, " is named GPIO99"}},
        SettingsRow{"TheSwitchOnADataLine",
                    Settings(nullptr, nullptr, "GPIO22"),
                    {},
                    {"RAVELIO_GPIO_SWITCH=GPIO22: line 22 (GPIO22) is also the data line of bit 3",
                     "RAVELIO_GPIO_DATA (default 17,18,27,22,23,24,25,4)"}},
        SettingsRow{"AMissingSwitch",
                    Settings(nullptr, nullptr, "40"),
                    {},
                    {"RAVELIO_GPIO_SWITCH=40: line 40 is not on "}},
        SettingsRow{"ADefaultIsNamedAsOne",
                    Settings("expander", nullptr, nullptr),
                    {},
                    {"RAVELIO_GPIO_DATA (default 17,18,27,22,23,24,25,4): line 17 is not on "
                     "gpiochip1 (label expander, 1 line)"}}),
    testing_support::RowName());

TEST_F(GpioBackendTest, AMissingChipSaysWhatTheMachineHas) {
  system_.chips.clear();
  EXPECT_EQ(Make(), nullptr);
  // Compares the whole text, so any change of wording has to be made here too.
  EXPECT_EQ(error_,
            "RAVELIO_BACKEND=gpio: RAVELIO_GPIO_CHIP (default gpiochip0): /dev/gpiochip0 does not "
            "exist; this machine has no GPIO chip (no /dev/gpiochip*).");
}

// A setting echoed in a message stays one short line, whatever it holds.
TEST_F(GpioBackendTest, SettingsAreEchoedEscapedAndCutShort) {
  // About a million digits, to show that the length of a message does not follow the length of a
  // setting.
  const std::string mebibyte(1 << 20, '7');
  const std::vector<GpioSettings> settings = {
      Settings("lab\x1B[31m\nheader", nullptr, nullptr),
      Settings(nullptr, mebibyte.c_str(), nullptr),
      Settings(nullptr, nullptr, "GPIO5\r\nGPIO6"),
  };
  // One setting at a time carries the bad text: the chip, the data lines, then the switch.
  for (const GpioSettings& given : settings) {
    EXPECT_EQ(Make(given), nullptr);
    EXPECT_EQ(error_.find_first_of("\n\r\x1B"), std::string::npos) << error_;
    EXPECT_LT(error_.size(), 600u) << error_.substr(0, 600);
  }
  // error_ still holds the last refusal, the one about the switch. The line breaks appear as the
  // visible characters \r\n.
  EXPECT_NE(error_.find("RAVELIO_GPIO_SWITCH=GPIO5\\r\\nGPIO6"), std::string::npos) << error_;
}

TEST_F(GpioBackendTest, AnotherDeviceIsNoChip) {
  system_.chips[0].isGpio = false;
  EXPECT_EQ(Make(Settings("/dev/gpiochip0", nullptr, nullptr)), nullptr);
  EXPECT_NE(error_.find("RAVELIO_GPIO_CHIP=/dev/gpiochip0: /dev/gpiochip0 is not a GPIO chip"),
            std::string::npos)
      << error_;
  // The chip has to be opened before its info call can fail, so this checks that the failing path
  // closes it again.
  EXPECT_TRUE(system_.chipFds.empty());
}

TEST_F(GpioBackendTest, ARefusedOpenSaysWhoMayOpenTheChip) {
  system_.chips[0].openErrno = EACCES;
  // Debian: root's alone.
  system_.chips[0].status.st_uid = 0;
  system_.chips[0].status.st_gid = 0;
  system_.chips[0].status.st_mode = S_IFCHR | 0600;
  EXPECT_EQ(Make(), nullptr);
  EXPECT_NE(error_.find("/dev/gpiochip0 cannot be opened: " + std::string(std::strerror(EACCES))),
            std::string::npos)
      << error_;
  EXPECT_NE(error_.find("It is root:root 0600: root alone may open it"), std::string::npos)
      << error_;
  EXPECT_NE(error_.find("udev rule"), std::string::npos) << error_;
  // Raspberry Pi OS: a group's too; the group's name as the system knows it.
  system_.chips[0].status.st_gid = 4242;
  system_.chips[0].status.st_mode = S_IFCHR | 0660;
  EXPECT_EQ(Make(), nullptr);
  // Whether group 4242 exists depends on the machine running the test, so the expected name is
  // looked up in the same way, with "gid 4242" when there is none.
  const group* entry = getgrgid(4242);
  const std::string name = entry ? entry->gr_name : "gid 4242";
  EXPECT_NE(error_.find("It is root:" + name + " 0660: root and the group " + name +
                        " may open it. Join the group (sudo adduser $USER " + name + ")"),
            std::string::npos)
      << error_;
}

TEST_F(GpioBackendTest, ALabelAmongChipsTheUserMayNotOpenSaysWhoMay) {
  // A label can be read only from an opened chip. The wanted one refuses to open, so the search
  // cannot find it, and the message must say so beside the chips it could read.
  system_.chips[0].openErrno = EACCES;
  EXPECT_EQ(Make(Settings("pinctrl-bcm2711", nullptr, nullptr)), nullptr);
  EXPECT_NE(error_.find("this machine has /dev/gpiochip0 (cannot be opened: " +
                        std::string(std::strerror(EACCES)) +
                        "), gpiochip1 (label expander, 1 line). About /dev/gpiochip0: It is "
                        "root:root 0600: root alone may open it."),
            std::string::npos)
      << error_;
}

TEST_F(GpioBackendTest, HeldLinesNameTheirHolder) {
  system_.chips[0].lines[5] = {"GPIO5", "lab-holder", true};
  system_.chips[0].lines[17] = {"GPIO17", "", true};
  system_.chips[0].lines[4] = {"", "lab-holder", true};
  EXPECT_EQ(Make(), nullptr);
  EXPECT_NE(error_.find("RAVELIO_BACKEND=gpio: lines of " + std::string(kChipWords) +
                        " are held: line 17 (GPIO17) by a holder that gave no name, lines 4 and "
                        "5 (GPIO5) by \"lab-holder\"."),
            std::string::npos)
      << error_;
  EXPECT_TRUE(system_.chipFds.empty());
  // A second backend while the first holds the lines is refused with our own label.
  system_.chips[0].lines[4] = {"GPIO4", "", false};
  system_.chips[0].lines[5] = {"GPIO5", "", false};
  system_.chips[0].lines[17] = {"GPIO17", "", false};
  // Must stay alive during the next Make, as destroying it would free the lines. The second
  // message then lists all nine lines in request order, not by number.
  std::unique_ptr<Backend> first = Make();
  ASSERT_NE(first, nullptr) << error_;
  EXPECT_EQ(Make(), nullptr);
  EXPECT_NE(error_.find("are held: lines 17 (GPIO17), 18 (GPIO18), 27 (GPIO27), 22 (GPIO22), 23 "
                        "(GPIO23), 24 (GPIO24), 25 (GPIO25), 4 (GPIO4) and 5 (GPIO5) by "
                        "\"Ravelio.DLL\"."),
            std::string::npos)
      << error_;
}

}  // namespace
}  // namespace ravelio
