// SPDX-License-Identifier: GPL-3.0-or-later
// The built Ravelio.DLL as a program loads it. The backend is chosen once per process, so every
// case runs in a child of its own with the environment it needs.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "common/testing/child_check.h"
#include "common/testing/row_name.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

struct Ravelio {
  int16_t (*inpB)(int16_t);
  void (*outB)(int16_t, int16_t);
  void (*chrval1)(const char*, int16_t*, int16_t);
  const char* (*status)();
  void (*onNotice)(void (*)(const char*));
};

Ravelio Load() {
  void* handle = dlopen(ORVALD_BIN_DIR "/Ravelio.DLL", RTLD_NOW | RTLD_LOCAL);
  if (!handle) ChildCheckFailed(dlerror());
  Ravelio r{};
  r.inpB = reinterpret_cast<int16_t (*)(int16_t)>(dlsym(handle, "InpB"));
  r.outB = reinterpret_cast<void (*)(int16_t, int16_t)>(dlsym(handle, "OutB"));
  r.chrval1 = reinterpret_cast<void (*)(const char*, int16_t*, int16_t)>(dlsym(handle, "CHRVAL1"));
  r.status = reinterpret_cast<const char* (*)()>(dlsym(handle, "RavelioStatus"));
  r.onNotice = reinterpret_cast<void (*)(void (*)(const char*))>(dlsym(handle, "RavelioOnNotice"));
  CHILD_CHECK(r.inpB && r.outB && r.chrval1 && r.status && r.onNotice);
  return r;
}

// The library on its default backend, the simulated space, in the file ports.
Ravelio LoadDefault(const std::string& ports) {
  unsetenv("RAVELIO_BACKEND");
  setenv("RAVELIO_PORTS", ports.c_str(), 1);
  return Load();
}

class LibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void SetUp() override {
    char pattern[] = "/tmp/ravelio-lib-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
};

TEST_F(LibraryTest, SimIsTheDefaultAndSharesItsBytesThroughTheFile) {
  const std::string ports = folder_ + "/ports";
  const auto body = [&] {
    Ravelio r = LoadDefault(ports);
    CHILD_CHECK(r.status() == nullptr);
    r.outB(0x378, 0x1A5);  // only the low byte reaches the port
    CHILD_CHECK(r.inpB(0x378) == 0xA5);
    r.outB(-1, 0xFF);  // the top port, 0xFFFF
    CHILD_CHECK(r.inpB(-1) == 0xFF);
    FILE* file = std::fopen(ports.c_str(), "rb");
    CHILD_CHECK(file && std::fseek(file, 0x378, SEEK_SET) == 0 && std::fgetc(file) == 0xA5);
  };
  EXPECT_EXIT(InChild(body), ::testing::ExitedWithCode(0), "");
}

TEST_F(LibraryTest, Chrval1CopiesExactlyCountBytesZerosIncluded) {
  const auto body = [&] {
    setenv("RAVELIO_PORTS", (folder_ + "/ports").c_str(), 1);
    Ravelio r = Load();
    const char text[] = {'\x00', '\x7F', '\x80', '\xFF', '\x00', 'A', 'B'};
    int16_t guarded[9];
    std::fill(std::begin(guarded), std::end(guarded), int16_t{-7});
    r.chrval1(text, guarded + 1, 6);
    const int16_t expected[9] = {-7, 0, 127, 128, 255, 0, 65, -7, -7};
    CHILD_CHECK(std::equal(std::begin(guarded), std::end(guarded), expected));
    for (int16_t count : {0, -1, -32768}) {
      std::fill(std::begin(guarded), std::end(guarded), int16_t{-7});
      r.chrval1(text, guarded + 1, count);
      CHILD_CHECK(
          std::all_of(std::begin(guarded), std::end(guarded), [](int16_t v) { return v == -7; }));
    }
  };
  EXPECT_EXIT(InChild(body), ::testing::ExitedWithCode(0), "");
}

// A backend that cannot serve: one English message on standard error, the same detail under a
// short Japanese line from RavelioStatus, and every call goes on unplugged.
struct UnpluggedRow {
  const char* name;
  const char* backend;  // RAVELIO_BACKEND
  const char* ports;    // RAVELIO_PORTS below the test folder, or nullptr for the test folder
  const char* summary;  // the Japanese line
  const char* said;     // a regular expression for the detail
};
class UnpluggedTest : public LibraryTest, public ::testing::WithParamInterface<UnpluggedRow> {};

TEST_P(UnpluggedTest, SaysWhyOnceAndGoesOnUnplugged) {
  const UnpluggedRow& row = GetParam();
  const std::string ports = folder_ + (row.ports ? row.ports : "");
  if (row.ports && std::string(row.ports) == "/link") {
    ASSERT_EQ(symlink((folder_ + "/target").c_str(), ports.c_str()), 0);
  }
  const auto body = [&] {
    setenv("RAVELIO_BACKEND", row.backend, 1);
    setenv("RAVELIO_PORTS", ports.c_str(), 1);
    setenv("RAVELIO_FTDI", "d:255/255", 1);
    Ravelio r = Load();
    r.outB(0x378, 0x55);
    CHILD_CHECK(r.inpB(0x378) == 0);
    CHILD_CHECK(r.inpB(0x379) == 0);
    int16_t values[2] = {-1, -1};
    r.chrval1("\x05", values, 1);  // needs no backend
    CHILD_CHECK(values[0] == 5 && values[1] == -1);
    const char* status = r.status();
    CHILD_CHECK(status != nullptr);
    CHILD_CHECK(std::string(status) == std::string(r.status()));
    std::fprintf(stderr, "status: %s\n", status);
  };
  EXPECT_EXIT(InChild(body), ::testing::ExitedWithCode(0),
              std::string("^Ravelio.DLL runs unplugged: [^\n]*") + row.said +
                  "[^\n]*\nstatus: " + row.summary + "\n[^\n]*" + row.said + "[^\n]*\n$");
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/target")) << "nothing made through the link";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnpluggedTest,
    ::testing::Values(
        // The names after the default are the table's; backend_choice_test checks the wording.
        UnpluggedRow{"UnknownBackend", "bogus", "/ports",
                     "ポートの使い方の指定が正しくありません。",
                     "RAVELIO_BACKEND=bogus is not a backend of Ravelio.DLL; the valid values are "
                     "sim \\(the default\\), "},
        // A bus and device no machine has; without libftdi1 the message names the package.
        UnpluggedRow{"NoSuchUsbBoard", "ftdi", "/ports", "USB ボードを使えません。",
                     "RAVELIO_BACKEND=ftdi"},
        UnpluggedRow{"PortsFileIsAFolder", "sim", nullptr, "模擬ポートのファイルを使えません。",
                     "Is a directory"},
        UnpluggedRow{"PortsFolderMissing", "sim", "/none/ports",
                     "模擬ポートのファイルを使えません。", "/none/ports.*No such file"},
        UnpluggedRow{"PortsFileIsALink", "sim", "/link", "模擬ポートのファイルを使えません。",
                     "/link is refused: it is a symbolic link"}),
    testing_support::RowName());

// The default simulated space must load on a machine without libieee1284: nothing but the C and
// C++ runtime may be needed.
TEST(LibraryFile, NeedsNoLibraryButTheRuntime) {
  FILE* pipe = popen("readelf -d " ORVALD_BIN_DIR "/Ravelio.DLL", "r");
  ASSERT_NE(pipe, nullptr);
  std::string dynamic;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    dynamic.append(chunk, got);
  ASSERT_EQ(pclose(pipe), 0) << "readelf failed";
  std::vector<std::string> needed;
  const std::regex entry(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), entry), end; it != end; ++it)
    needed.push_back((*it)[1]);
  ASSERT_FALSE(needed.empty()) << dynamic;
  const std::regex runtime(
      R"((libc|libm|libstdc\+\+|libgcc_s|ld-linux-[^.]+|libasan|libubsan)\.so\.\d+)");
  for (const std::string& name : needed) {
    EXPECT_EQ(name.find("ieee1284"), std::string::npos) << name;
    EXPECT_TRUE(std::regex_match(name, runtime)) << name << " is not the C or C++ runtime";
  }
}

// Truncating the space's file while the library maps it must not end the program: the file
// grows back, the ports go on, and the caller's notice hears of it once.
std::string heard;
int hearings = 0;

TEST_F(LibraryTest, ASpaceCutShortWhileInUseIsGrownBackAndToldOnce) {
  const std::string ports = folder_ + "/ports";
  const auto body = [&] {
    Ravelio r = LoadDefault(ports);
    r.onNotice([](const char* message) {
      heard = message;
      ++hearings;
    });
    r.outB(0x378, 0x5A);
    CHILD_CHECK(truncate(ports.c_str(), 0) == 0);
    r.outB(0x378, 0x21);  // faults, is mended; the notice waits for the next call
    CHILD_CHECK(r.inpB(0x378) == 0x21);
    CHILD_CHECK(r.inpB(0x379) == 0);
    CHILD_CHECK(std::filesystem::file_size(ports) == 65536);
    CHILD_CHECK(hearings == 1);
    CHILD_CHECK(heard.rfind("模擬ポートのファイルが切り詰められました。\n", 0) == 0);
    std::fprintf(stderr, "heard: %s\n", heard.substr(heard.find('\n') + 1).c_str());
  };
  EXPECT_EXIT(InChild(body), ::testing::ExitedWithCode(0),
              "^Ravelio.DLL: The simulated I/O space [^\n]*/ports was cut short to 0 bytes while "
              "in use; it was grown back[^\n]*\nheard: The simulated I/O space [^\n]*/ports was "
              "cut short[^\n]*\n$");
}

// This machine has no printer port; the library must say so instead of failing or guessing one.
TEST_F(LibraryTest, ParportWithoutAPrinterPortSaysSoAndGoesOn) {
  if (std::filesystem::exists("/proc/sys/dev/parport")) {
    GTEST_SKIP() << "this machine's kernel drives a printer port";
  }
  const auto body = [&] {
    setenv("RAVELIO_BACKEND", "parport", 1);
    Ravelio r = Load();
    r.outB(0x378, 0x55);
    CHILD_CHECK(r.inpB(0x379) == 0);
    CHILD_CHECK(r.status() != nullptr);
  };
  EXPECT_EXIT(InChild(body), ::testing::ExitedWithCode(0),
              "RAVELIO_BACKEND=parport: .*no printer port");
}

}  // namespace
