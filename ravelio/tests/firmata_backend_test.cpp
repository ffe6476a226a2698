// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/firmata_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/row_name.h"
#include "ravelio/firmata_setting.h"

namespace ravelio {
namespace {

using Bytes = std::vector<uint8_t>;

// A board on the far side of a pseudo-terminal: it notes every byte the backend sends, answers
// the version query, and, like an Uno that resets when its port opens, may report its version by
// itself once the port is opened.
class FakeBoard {
 public:
  struct Options {
    int major = 2;
    int minor = 5;
    bool answers = true;         // answers the version query
    bool reportsAtOpen = false;  // reports its version when the port opens
  };

  explicit FakeBoard(Options options) : options_(options) {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    path_ = name;
    // The port starts closed, as a board's does; the master then sees a hang-up until it opens.
    close(slave);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeBoard() { Unplug(); }

  const std::string& Path() const { return path_; }

  Bytes Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }
  void Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    received_.clear();
  }
  // Waits until at least count bytes came since the last Forget.
  Bytes ReceivedAtLeast(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Received().size() < count && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Received();
  }
  // Waits until the bytes came, in one piece.
  bool Receives(const Bytes& wanted) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
      const Bytes got = Received();
      if (std::search(got.begin(), got.end(), wanted.begin(), wanted.end()) != got.end()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void Say(const Bytes& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "the board cannot write";
    }
  }
  // The cable pulled: the port hangs up.
  void Unplug() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  void Version() {
    Say({0xF9, static_cast<uint8_t>(options_.major), static_cast<uint8_t>(options_.minor)});
  }

  void Run() {
    bool open = false;
    while (!stop_) {
      pollfd ask{master_, POLLIN, 0};
      if (poll(&ask, 1, 5) < 0) return;
      const bool nowOpen = !(ask.revents & POLLHUP);
      if (nowOpen && !open && options_.reportsAtOpen) {
        // After the backend flushed what came before: a sketch starts a moment after the reset.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Version();
      }
      open = nowOpen;
      if (!(ask.revents & POLLIN)) {
        if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      uint8_t bytes[256];
      const ssize_t got = read(master_, bytes, sizeof bytes);
      if (got <= 0) continue;
      std::lock_guard<std::mutex> hold(lock_);
      for (ssize_t i = 0; i < got; ++i) {
        received_.push_back(bytes[i]);
        if (bytes[i] == 0xF9 && options_.answers) Version();
      }
    }
  }

  Options options_;
  int master_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  Bytes received_;
  std::thread thread_;
};

std::vector<std::string> told;
void Tell(const std::string& message) {
  told.push_back(message);
}
void NoDoubt() {}
constexpr Host kHost{Tell, NoDoubt};

std::vector<std::string> NoPorts() {
  return {};
}
std::vector<Holder> NoHolders(const std::string&) {
  return {};
}
std::optional<Refusal> NoRefusal(const std::string&) {
  return std::nullopt;
}
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
constexpr FirmataCalls kCalls{NoPorts, NoHolders, NoRefusal, SteadyMs};
constexpr FirmataTiming kQuick{150, 150, 50};

std::unique_ptr<Backend> Make(const std::string& path, std::string& error,
                              const char* data = nullptr, const char* startSwitch = nullptr) {
  told.clear();
  FirmataSettings settings;
  settings.device = path.c_str();
  settings.data = data;
  settings.startSwitch = startSwitch;
  return MakeFirmataBackend(kCalls, settings, kQuick, kHost, error);
}

// Reads the port until it gives wanted (the board's reports take a moment), or for two seconds.
uint16_t InBecomes(Backend& backend, uint16_t port, uint16_t wanted) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  uint16_t value = backend.In(port);
  while (value != wanted && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    value = backend.In(port);
  }
  return value;
}

// The setup the default pins get: eight outputs, the switch, the dark lamps, D2's port reported.
Bytes DefaultSetup(uint8_t switchMode) {
  Bytes bytes;
  for (uint8_t pin = 8; pin < 16; ++pin) bytes.insert(bytes.end(), {0xF4, pin, 0x01});
  bytes.insert(bytes.end(), {0xF4, 2, switchMode});
  if (switchMode == 0x00) bytes.insert(bytes.end(), {0x90, 0x04, 0x00});
  bytes.insert(bytes.end(), {0x91, 0x00, 0x00, 0xD0, 0x01});
  return bytes;
}

TEST(FirmataBackend, Firmata25BoardGetsInputPullupWithoutBeingAsked) {
  FakeBoard board({.answers = false, .reportsAtOpen = true});
  std::string error;
  const auto backend = Make(board.Path(), error);
  ASSERT_TRUE(backend) << error;
  EXPECT_EQ(board.ReceivedAtLeast(DefaultSetup(0x0B).size()), DefaultSetup(0x0B));
}

// StandardFirmata 2.4 has no INPUT_PULLUP: an input written high turns the pull-up on; a board
// that does not reset when its port opens is asked for its version.
TEST(FirmataBackend, Firmata24BoardIsAskedAndGetsAnInputWrittenHigh) {
  FakeBoard board({.major = 2, .minor = 4});
  std::string error;
  const auto backend = Make(board.Path(), error);
  ASSERT_TRUE(backend) << error;
  Bytes wanted{0xF9};
  const Bytes setup = DefaultSetup(0x00);
  wanted.insert(wanted.end(), setup.begin(), setup.end());
  EXPECT_EQ(board.ReceivedAtLeast(wanted.size()), wanted);
}

struct OutRow {
  const char* name;
  const char* data;
  const char* startSwitch;
  uint8_t value;
  Bytes wire;
};

class FirmataOut : public testing::TestWithParam<OutRow> {};

// One message per Firmata port the data pins touch; a port shared with the switch keeps the
// switch's pin written high.
TEST_P(FirmataOut, SendsOneDigitalMessagePerPort) {
  FakeBoard board({});
  std::string error;
  const auto backend = Make(board.Path(), error, GetParam().data, GetParam().startSwitch);
  ASSERT_TRUE(backend) << error;
  ASSERT_TRUE(board.Receives({0xD0, 0x01})) << "no setup";  // its last message
  board.Forget();
  backend->Out(0x378, GetParam().value);
  EXPECT_EQ(board.ReceivedAtLeast(GetParam().wire.size()), GetParam().wire);
  EXPECT_EQ(backend->In(0x378), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Pins, FirmataOut,
    testing::Values(
        OutRow{"default_pins_one_port", nullptr, nullptr, 0xA5, {0x91, 0x25, 0x01}},
        OutRow{"all_lit", nullptr, nullptr, 0xFF, {0x91, 0x7F, 0x01}},
        // A byte 0x0A must reach the board as it is, whatever the line discipline did before.
        OutRow{"line_feed_stays", nullptr, nullptr, 0x0A, {0x91, 0x0A, 0x00}},
        OutRow{"two_ports_with_the_switch",
               "4,5,6,7,8,9,10,11",
               "2",
               0x0F,
               {0x90, 0x74, 0x01, 0x91, 0x00, 0x00}},
        OutRow{"reversed_order", "15,14,13,12,11,10,9,8", nullptr, 0x01, {0x91, 0x00, 0x01}}),
    testing_support::RowName());

// The port as a previous program left it: cooked, with its newline translation on.
TEST(FirmataBackend, SetsRawModeItself) {
  FakeBoard board({});
  const int fd = open(board.Path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios mode{};
  ASSERT_EQ(tcgetattr(fd, &mode), 0);
  mode.c_oflag |= OPOST | ONLCR;
  mode.c_lflag |= ICANON | ECHO;
  mode.c_iflag |= ICRNL | IXON;
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &mode), 0);
  close(fd);
  std::string error;
  const auto backend = Make(board.Path(), error);
  ASSERT_TRUE(backend) << error;
  ASSERT_TRUE(board.Receives({0xD0, 0x01})) << "no setup";  // its last message
  board.Forget();
  backend->Out(0x378, 0x0A);
  EXPECT_EQ(board.ReceivedAtLeast(3), (Bytes{0x91, 0x0A, 0x00}));
  // The board's reports are not echoed back to it.
  board.Say({0x90, 0x0A, 0x00});
  EXPECT_EQ(InBecomes(*backend, 0x379, 0x80), 0x80);
  EXPECT_EQ(board.Received(), (Bytes{0x91, 0x0A, 0x00}));
}

TEST(FirmataBackend, SwitchToGroundSetsTheStatusBitOfEachStatusPort) {
  FakeBoard board({});
  std::string error;
  const auto backend = Make(board.Path(), error);
  ASSERT_TRUE(backend) << error;
  // No report yet: released.
  EXPECT_EQ(backend->In(0x379), 0);
  board.Say({0x90, 0x7B, 0x01});  // every pin of port 0 high but D2
  EXPECT_EQ(InBecomes(*backend, 0x379, 0x80), 0x80);
  EXPECT_EQ(backend->In(0x3BD), 0x80);
  EXPECT_EQ(backend->In(0x42), 0x04);
  // Another port's report, a sysex and an analog message in between change nothing.
  // The release after them is the one that counts.
  board.Say({0x91, 0x7F, 0x01, 0xF0, 0x71, 0x41, 0x00, 0xF7, 0xE0, 0x10, 0x02, 0x90, 0x04, 0x00});
  EXPECT_EQ(InBecomes(*backend, 0x379, 0), 0);
  board.Say({0xF0, 0x71, 0x41, 0x00, 0xF7, 0x90, 0x00, 0x00});
  EXPECT_EQ(InBecomes(*backend, 0x379, 0x80), 0x80);
  EXPECT_EQ(backend->In(0x1D0), 0) << "an address no printer port has";
}

TEST(FirmataBackend, RefusesAPortThatAnswersNoFirmata) {
  FakeBoard board({.answers = false});
  std::string error;
  EXPECT_FALSE(Make(board.Path(), error));
  EXPECT_NE(error.find("answers no Firmata"), std::string::npos) << error;
  EXPECT_NE(error.find("is StandardFirmata on the board? In the Arduino IDE: File → Examples → "
                       "Firmata → StandardFirmata, then Upload"),
            std::string::npos)
      << error;
  board.ReceivedAtLeast(1);
  EXPECT_EQ(board.Received(), Bytes{0xF9}) << "asked once, and nothing set up";
}

TEST(FirmataBackend, RefusesASecondProgram) {
  FakeBoard board({});
  std::string error;
  const auto first = Make(board.Path(), error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(Make(board.Path(), error));
  EXPECT_NE(error.find(board.Path() + " is held by another program"), std::string::npos) << error;
}

TEST(FirmataBackend, RefusesAPortThatIsNotThere) {
  std::string error;
  EXPECT_FALSE(Make("/dev/ttyACM-not-here", error));
  EXPECT_NE(error.find("RAVELIO_FIRMATA=/dev/ttyACM-not-here: there is no port"), std::string::npos)
      << error;
  FirmataSettings settings;
  EXPECT_FALSE(MakeFirmataBackend(kCalls, settings, kQuick, kHost, error));
  EXPECT_NE(error.find("no serial port found"), std::string::npos) << error;
}

TEST(FirmataBackend, RefusesASpeedNoPortHas) {
  FakeBoard board({});
  FirmataSettings settings;
  settings.device = board.Path().c_str();
  settings.baud = "57601";
  std::string error;
  EXPECT_FALSE(MakeFirmataBackend(kCalls, settings, kQuick, kHost, error));
  EXPECT_NE(error.find("RAVELIO_FIRMATA_BAUD=57601 is no speed"), std::string::npos) << error;
}

// Unplugged, the board is told of once and goes quiet; plugged back in under the same name, it
// is found again and gets the last byte.
TEST(FirmataBackend, BoardFoundAgainByItsNameGetsTheLastByte) {
  const std::filesystem::path link =
      std::filesystem::temp_directory_path() / ("firmata-by-id-" + std::to_string(getpid()));
  auto board = std::make_unique<FakeBoard>(FakeBoard::Options{});
  std::filesystem::remove(link);
  std::filesystem::create_symlink(board->Path(), link);
  std::string error;
  const auto backend = Make(link.string(), error);
  ASSERT_TRUE(backend) << error;
  backend->Out(0x378, 0x21);
  board->Unplug();
  backend->Out(0x378, 0x42);
  backend->Out(0x378, 0x43);
  EXPECT_EQ(backend->In(0x379), 0);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("went away"), std::string::npos) << told[0];
  EXPECT_EQ(backend->In(0x378), 0) << "a lost board reads 0";

  board = std::make_unique<FakeBoard>(FakeBoard::Options{});
  std::filesystem::remove(link);
  std::filesystem::create_symlink(board->Path(), link);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (backend->In(0x378) != 0x43 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(backend->In(0x378), 0x43);
  EXPECT_TRUE(board->Receives({0x91, 0x43, 0x00})) << "the last byte restored";
  EXPECT_EQ(told.size(), 1u);
  std::filesystem::remove(link);
}

struct PinsRow {
  const char* name;
  const char* data;
  const char* startSwitch;
  const char* error;  // a part of the message
};

class FirmataPinSettings : public testing::TestWithParam<PinsRow> {};

TEST_P(FirmataPinSettings, AreRefusedWithTheSettingNamed) {
  FirmataPins pins;
  std::string error;
  EXPECT_FALSE(ParseFirmataPins(GetParam().data, GetParam().startSwitch, pins, error));
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FirmataPinSettings,
    testing::Values(
        PinsRow{"seven_pins", "8,9,10,11,12,13,14", nullptr,
                "RAVELIO_FIRMATA_DATA=8,9,10,11,12,13,14 names 7 pins; it takes eight"},
        PinsRow{"empty_entry", "8,9,,11,12,13,14,15", nullptr, "the pin of bit 2 is empty"},
        PinsRow{"named_twice", "8,9,10,11,12,13,14,8", nullptr,
                "pin 8 is named twice, for bit 0 and bit 7"},
        PinsRow{"switch_on_a_lamp", nullptr, "13",
                "RAVELIO_FIRMATA_SWITCH=13: pin 13 is also the data pin of bit 5"},
        PinsRow{"serial_line", "1,9,10,11,12,13,14,15", nullptr, "pin 1 is the serial line"},
        PinsRow{"past_seven_bits", nullptr, "128", "128 is no pin"},
        PinsRow{"not_a_number", "8,9,10,11,12,13,14,A1", nullptr, "A1 is no pin"}),
    testing_support::RowName());

TEST(FirmataPinSettings, TakeDefaultsAndBlanks) {
  FirmataPins pins;
  std::string error;
  ASSERT_TRUE(ParseFirmataPins("", nullptr, pins, error)) << error;
  EXPECT_EQ(pins.data, (std::array<uint8_t, 8>{8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(pins.startSwitch, 2);
  ASSERT_TRUE(ParseFirmataPins(" 2, 3 ,4,5,6,7,8,9", " 19 ", pins, error)) << error;
  EXPECT_EQ(pins.data[1], 3);
  EXPECT_EQ(pins.startSwitch, 19);
}

}  // namespace
}  // namespace ravelio
