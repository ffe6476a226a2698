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
#include <string>

#include "common/testing/child_check.h"

namespace {

struct Ravelio {
  int16_t (*inpB)(int16_t);
  void (*outB)(int16_t, int16_t);
  void (*chrval1)(const char*, int16_t*, int16_t);
  const char* (*status)();
};

Ravelio Load() {
  void* handle = dlopen(ORVALD_BIN_DIR "/Ravelio.DLL", RTLD_NOW | RTLD_LOCAL);
  if (!handle) ChildCheckFailed(dlerror());
  Ravelio r{};
  r.inpB = reinterpret_cast<int16_t (*)(int16_t)>(dlsym(handle, "InpB"));
  r.outB = reinterpret_cast<void (*)(int16_t, int16_t)>(dlsym(handle, "OutB"));
  r.chrval1 = reinterpret_cast<void (*)(const char*, int16_t*, int16_t)>(dlsym(handle, "CHRVAL1"));
  r.status = reinterpret_cast<const char* (*)()>(dlsym(handle, "RavelioStatus"));
  CHILD_CHECK(r.inpB && r.outB && r.chrval1 && r.status);
  return r;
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
    unsetenv("RAVELIO_BACKEND");
    setenv("RAVELIO_PORTS", ports.c_str(), 1);
    Ravelio r = Load();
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

// A backend that cannot serve: one message on standard error, the same from RavelioStatus, and
// every call goes on unplugged.
struct UnpluggedRow {
  const char* name;
  const char* backend;  // RAVELIO_BACKEND
  const char* ports;    // RAVELIO_PORTS below the test folder, or nullptr for the test folder
  const char* said;     // a regular expression for the message
};
void PrintTo(const UnpluggedRow& row, std::ostream* out) {
  *out << row.name;
}

class UnpluggedTest : public LibraryTest, public ::testing::WithParamInterface<UnpluggedRow> {};

TEST_P(UnpluggedTest, SaysWhyOnceAndGoesOnUnplugged) {
  const UnpluggedRow& row = GetParam();
  const std::string ports = folder_ + (row.ports ? row.ports : "");
  const auto body = [&] {
    setenv("RAVELIO_BACKEND", row.backend, 1);
    setenv("RAVELIO_PORTS", ports.c_str(), 1);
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
                  "[^\n]*\nstatus: [^\n]*" + row.said + "[^\n]*\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnpluggedTest,
    ::testing::Values(
        UnpluggedRow{"UnknownBackend", "bogus", "/ports",
                     "RAVELIO_BACKEND=bogus.*sim \\(the default\\), parport and ioport"},
        UnpluggedRow{"PortsFileIsAFolder", "sim", nullptr, "Is a directory"},
        UnpluggedRow{"PortsFolderMissing", "sim", "/none/ports", "/none/ports.*No such file"}),
    [](const auto& info) { return info.param.name; });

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
