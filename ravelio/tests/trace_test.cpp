// SPDX-License-Identifier: GPL-3.0-or-later
// RAVELIO_TRACE through the built Ravelio.DLL: what a program does at its ports, as PulseView's
// libsigrok (sigrok-cli) and GTKWave (vcd2fst) read the file back. The library chooses once per
// process, so every case runs in a child of its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/child_check.h"
#include "common/testing/private_mounts.h"
#include "common/testing/row_name.h"
#include "common/testing/waveform_readers.h"

namespace {

using testing_support::PrintTo;
using testing_support::Waveform;

struct Ravelio {
  int16_t (*inpB)(int16_t);
  void (*outB)(int16_t, int16_t);
  void (*onNotice)(void (*)(const char*));
};

// The library with the simulated space in ports and the trace in trace.
Ravelio Load(const std::string& ports, const std::string& trace) {
  unsetenv("RAVELIO_BACKEND");
  setenv("RAVELIO_PORTS", ports.c_str(), 1);
  setenv("RAVELIO_TRACE", trace.c_str(), 1);
  void* handle = dlopen(ORVALD_BIN_DIR "/Ravelio.DLL", RTLD_NOW | RTLD_LOCAL);
  if (!handle) ChildCheckFailed(dlerror());
  Ravelio r{};
  r.inpB = reinterpret_cast<int16_t (*)(int16_t)>(dlsym(handle, "InpB"));
  r.outB = reinterpret_cast<void (*)(int16_t, int16_t)>(dlsym(handle, "OutB"));
  r.onNotice = reinterpret_cast<void (*)(void (*)(const char*))>(dlsym(handle, "RavelioOnNotice"));
  CHILD_CHECK(r.inpB && r.outB && r.onNotice);
  return r;
}

// Puts a byte into the space as another program would, unseen by the trace.
void Poke(const std::string& ports, uint16_t port, uint8_t value) {
  const int fd = open(ports.c_str(), O_WRONLY | O_CLOEXEC);
  CHILD_CHECK(fd >= 0 && pwrite(fd, &value, 1, port) == 1);
  close(fd);
}

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TraceTest : public ::testing::Test {
 protected:
  // The parent reads back what the child wrote in the parent's folder: the child is a fork.
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "fast"); }
  void SetUp() override {
    for (const char* tool : {"sigrok-cli", "vcd2fst", "fst2vcd"}) {
      if (!testing_support::HaveCommand(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    char pattern[] = "/tmp/ravelio-trace-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ports_ = folder_ + "/ports";
    trace_ = folder_ + "/trace.vcd";
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // The trace as both viewers read it; fails the test when either cannot.
  std::vector<Waveform> BothReadings() {
    std::vector<Waveform> readings;
    const auto sigrok = testing_support::ReadWithSigrok(trace_);
    const auto gtkwave = testing_support::ReadWithGtkwave(trace_);
    EXPECT_TRUE(sigrok) << "sigrok-cli cannot read " << trace_;
    EXPECT_TRUE(gtkwave) << "vcd2fst cannot read " << trace_;
    if (sigrok) readings.push_back(*sigrok);
    if (gtkwave) readings.push_back(*gtkwave);
    return readings;
  }

  std::string folder_, ports_, trace_;
};

// One access of the table, and how long the program waits after it.
struct Step {
  bool write;
  uint16_t port;
  uint8_t value;  // written, or put into the space before the read
  int waitMs;
};

const std::vector<Step> kSteps = {
    {true, 0x378, 0x01, 3},  {false, 0x379, 0x80, 2},
    {true, 0x378, 0x80, 5},  {true, 0x378, 0xFF, 1},
    {false, 0x379, 0x78, 4}, {true, 0x40, 0x3C, 2},
    {false, 0x42, 0x04, 3},  {true, 0x378, 0x00, 6},
    {true, 0x378, 0x00, 2},  // the same byte again
    {false, 0x379, 0x78, 3}, {true, 0x378, 0xA5, 2},
};

std::string PortName(uint16_t port) {
  char name[8];
  std::snprintf(name, sizeof name, "%XH", port);
  return name;
}

std::vector<std::string> LinesOf(uint16_t port) {
  if (port == 0x379)
    return {"379H.s0",     "379H.s1",       "379H.s2",  "379H.error",
            "379H.select", "379H.paperout", "379H.ack", "379H.busy"};
  if (port == 0x42)
    return {"42H.s0", "42H.s1", "42H.busy", "42H.s3", "42H.s4", "42H.s5", "42H.s6", "42H.s7"};
  return testing_support::DataLines(PortName(port));
}

// Every written byte on the port's eight lines in order, every status read as read, each access
// one flip of the port's OutB or InpB line, spaced as the program waited.
TEST_F(TraceTest, ATableOfAccessesShowsInBothViewersInOrderAndOnTime) {
  const std::string times = folder_ + "/times";
  const auto body = [&] {
    Ravelio r = Load(ports_, trace_);
    // When each access began and ended: the trace's stamp lies in between, however late a
    // loaded machine lets the program run.
    std::vector<std::pair<int64_t, int64_t>> at;
    const auto start = std::chrono::steady_clock::now();
    const auto sinceStart = [&start] {
      return std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::steady_clock::now() - start)
          .count();
    };
    for (const Step& step : kSteps) {
      if (!step.write) Poke(ports_, step.port, step.value);
      const int64_t began = sinceStart();
      if (step.write) {
        r.outB(static_cast<int16_t>(step.port), step.value);
      } else {
        CHILD_CHECK(r.inpB(static_cast<int16_t>(step.port)) == step.value);
      }
      at.emplace_back(began, sinceStart());
      std::this_thread::sleep_for(std::chrono::milliseconds(step.waitMs));
    }
    std::ofstream out(times);
    for (const auto& [began, ended] : at) out << began << ' ' << ended << '\n';
    out.close();
    std::exit(0);  // a normal end: the trace writes its last lines
  };
  ASSERT_EXIT(InChild(body), ::testing::ExitedWithCode(0), "^$");
  std::vector<std::pair<int64_t, int64_t>> waited;
  std::ifstream in(times);
  for (int64_t began, ended; in >> began >> ended;) waited.emplace_back(began, ended);
  ASSERT_EQ(waited.size(), kSteps.size());

  for (const Waveform& wave : BothReadings()) {
    // Where each port's accesses fall: its OutB and InpB lines flip once each, from the second on;
    // the first access sets the line to 1 at the trace's start.
    std::map<std::string, std::vector<uint64_t>> flips;
    for (const char* line : {"378H.OutB", "379H.InpB", "40H.OutB", "42H.InpB"}) {
      ASSERT_TRUE(wave.Has(line)) << line;
      flips[line] = wave.Flips(line);
    }
    std::map<std::string, std::size_t> seen;
    std::vector<uint64_t> traced;
    for (std::size_t k = 0; k < kSteps.size(); ++k) {
      const Step& step = kSteps[k];
      const std::string line = PortName(step.port) + (step.write ? ".OutB" : ".InpB");
      const std::size_t n = seen[line]++;
      // The first access sets its line at time 0; a line that starts later is 0 until its
      // first access sets it.
      const bool first = line == "378H.OutB";
      uint64_t time = 0;
      if (!first || n > 0) {
        const std::size_t index = first ? n - 1 : n;
        ASSERT_LT(index, flips[line].size()) << "step " << k << " on " << line;
        time = flips[line][index];
      }
      traced.push_back(time);
      EXPECT_EQ(wave.Byte(LinesOf(step.port), time), step.value) << "step " << k;
    }
    for (auto& [line, times] : flips) {
      const std::size_t accesses = seen[line] - (line == "378H.OutB" ? 1 : 0);
      EXPECT_EQ(times.size(), accesses) << line << ": one flip an access";
    }
    // Each gap lies between the shortest and the longest the two accesses allow, give or take a
    // microsecond step of the file and the two clocks' small disagreement.
    for (std::size_t k = 1; k < kSteps.size(); ++k) {
      const int64_t gap = static_cast<int64_t>(traced[k] - traced[k - 1]);
      const int64_t shortest = waited[k].first - waited[k - 1].second;
      const int64_t longest = waited[k].second - waited[k - 1].first;
      const int64_t slack = 2 + longest / 100;
      EXPECT_GE(gap, shortest - slack) << "between steps " << k - 1 << " and " << k;
      EXPECT_LE(gap, longest + slack) << "between steps " << k - 1 << " and " << k;
    }
  }
}

// Two threads at once: each one's writes all there, in its order.
TEST_F(TraceTest, TwoThreadsWritingAtOnceAreBothRecordedWhole) {
  const auto body = [&] {
    Ravelio r = Load(ports_, trace_);
    const auto writer = [&r](int16_t port) {
      for (int k = 0; k < 200; ++k) {
        r.outB(port, static_cast<int16_t>(k));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    };
    std::thread first(writer, int16_t{0x378});
    std::thread second(writer, int16_t{0x278});
    first.join();
    second.join();
    std::exit(0);
  };
  ASSERT_EXIT(InChild(body), ::testing::ExitedWithCode(0), "^$");
  for (const Waveform& wave : BothReadings()) {
    for (const std::string port : {"378H", "278H"}) {
      // The thread that wrote first did so at time 0; the other one's line rises later.
      std::vector<uint64_t> times = wave.Flips(port + ".OutB");
      if (wave.At(port + ".OutB", 0) == 1) times.insert(times.begin(), 0);
      ASSERT_EQ(times.size(), 200u) << port;
      for (std::size_t k = 0; k < times.size(); ++k) {
        ASSERT_EQ(wave.Byte(testing_support::DataLines(port), times[k]), static_cast<int>(k))
            << port;
      }
    }
  }
}

// kill -9 in the middle of a run: the file holds the run up to a recent flush, in order.
TEST_F(TraceTest, AProgramKilledMidRunLeavesAFileBothViewersOpen) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Ravelio r = Load(ports_, trace_);
    for (int k = 0;; ++k) {
      r.outB(0x378, static_cast<int16_t>(k & 0xFF));
      usleep(400);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  for (const Waveform& wave : BothReadings()) {
    const std::vector<uint64_t> flips = wave.Flips("378H.OutB");
    // 400 ms less a flush of 50 ms, at a write every 0.4 ms or more on a busy machine.
    EXPECT_GT(flips.size(), 50u);
    for (std::size_t k = 0; k < flips.size(); ++k) {
      ASSERT_EQ(wave.Byte(testing_support::DataLines("378H"), flips[k]),
                static_cast<int>((k + 1) & 0xFF));
    }
  }
}

// A trace that cannot be written: one message, heard once by the program too, and the ports go
// on without it; what was at the path stays as it was.
struct RefusedRow {
  const char* name;
  const char* said;  // a regular expression for the detail
  bool asNobody;     // run by root as nobody, whose rights root's would hide
};
class TraceRefusedTest : public TraceTest, public ::testing::WithParamInterface<RefusedRow> {};

std::string heard;
int hearings = 0;

TEST_P(TraceRefusedTest, SaysWhyOnceAndThePortsGoOn) {
  const RefusedRow& row = GetParam();
  const std::string name = row.name;
  std::string target = trace_;
  const std::string kept = "notes of a day's work\n";
  const bool asNobody = row.asNobody && getuid() == 0;
  if (name == "AnotherUsersFile" && !asNobody) GTEST_SKIP() << "needs root, to make it";
  if (asNobody) {
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  }
  if (name == "Link") {
    ASSERT_EQ(symlink((folder_ + "/elsewhere").c_str(), target.c_str()), 0);
  } else if (name == "Fifo") {
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
  } else if (name == "Folder") {
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  } else if (name == "NoFolder") {
    target = folder_ + "/none/trace.vcd";
  } else if (name == "SomethingElse" || name == "TwoNames" || name == "OthersMayRead") {
    std::ofstream(target) << kept;
    ASSERT_EQ(chmod(target.c_str(), name == "OthersMayRead" ? 0644 : 0600), 0);
    if (name == "TwoNames") {
      ASSERT_EQ(link(target.c_str(), (folder_ + "/other").c_str()), 0);
    }
  } else if (name == "AnotherUsersFile") {
    std::ofstream(target) << kept;
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  } else if (name == "NoRights") {
    target = folder_ + "/locked/trace.vcd";
    ASSERT_EQ(mkdir((folder_ + "/locked").c_str(), 0555), 0);
  }
  // Outside the folder, which a full disk covers.
  const std::string space = "/tmp/ravelio-trace-space-" + std::to_string(getpid());
  const auto body = [&] {
    if (asNobody) {
      const passwd* nobody = getpwnam("nobody");
      CHILD_CHECK(nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
                  setuid(nobody->pw_uid) == 0);
    }
    if (name == "NoRoom") {
      if (!testing_support::PrivateMounts()) {
        std::fprintf(stderr, "Ravelio.DLL: no mounts of its own: skipped\n");
        return;
      }
      CHILD_CHECK(mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=16k") == 0);
    }
    Ravelio r = Load(space, target);
    r.onNotice([](const char* message) {
      heard = message;
      ++hearings;
    });
    r.outB(0x378, 0x5A);
    CHILD_CHECK(r.inpB(0x378) == 0x5A);
    r.outB(0x378, 0xA5);
    CHILD_CHECK(r.inpB(0x378) == 0xA5);
    CHILD_CHECK(hearings <= 1);
    // The library told before the binding set its notice, or through it: standard error has it.
    std::fprintf(stderr, "heard %d\n", hearings);
  };
  EXPECT_EXIT(InChild(body), ::testing::ExitedWithCode(0),
              std::string("^(Ravelio.DLL: no mounts of its own: skipped\n|Ravelio.DLL: The trace "
                          "[^\n]*") +
                  row.said + "[^\n]* The program goes on without a trace.\nheard [01]\n)$");
  std::filesystem::remove(space);
  if (name == "Link") {
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/elsewhere"));
  }
  if (name == "Fifo") {
    EXPECT_TRUE(std::filesystem::is_fifo(target));
  }
  if (name == "SomethingElse" || name == "TwoNames" || name == "AnotherUsersFile" ||
      name == "OthersMayRead") {
    EXPECT_EQ(Text(target), kept);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TraceRefusedTest,
    ::testing::Values(
        RefusedRow{"Link", "is refused: it is a symbolic link", false},
        RefusedRow{"Fifo", "is refused: it is not a regular file", false},
        RefusedRow{"Folder", "cannot be opened: Is a directory", false},
        RefusedRow{"NoFolder", "cannot be opened: No such file or directory", false},
        RefusedRow{"SomethingElse", "is refused: it holds something other than a trace", false},
        RefusedRow{"TwoNames", "is refused: it is a file with more than one name", false},
        RefusedRow{"OthersMayRead", "is refused: others may read or write it", false},
        RefusedRow{"AnotherUsersFile", "is refused: another user owns it", true},
        RefusedRow{"NoRights", "cannot be opened: Permission denied", true},
        RefusedRow{"NoRoom", "cannot be written: No space left on device", false}),
    testing_support::RowName());

// A disk that fills while the trace runs: one message, the ports go on, and the file ends at a
// whole line that both viewers read up to.
TEST_F(TraceTest, ADiskThatFillsMidRunStopsTheTraceWithOneMessage) {
  const auto body = [&] {
    if (!testing_support::PrivateMounts()) {
      std::fprintf(stderr, "skipped: no mounts of its own\n");
      return;
    }
    // The header takes about 37 KiB; the space file 64 KiB.
    CHILD_CHECK(mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=48k") == 0);
    Ravelio r = Load("/tmp/ravelio-trace-space-" + std::to_string(getpid()), trace_);
    for (int k = 0; k < 3000; ++k) {
      r.outB(0x378, static_cast<int16_t>(k & 0xFF));
      CHILD_CHECK(r.inpB(0x378) == (k & 0xFF));
      usleep(50);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    std::filesystem::remove("/tmp/ravelio-trace-space-" + std::to_string(getpid()));
    // The file as it is, for the viewers outside this mount.
    std::filesystem::copy_file(trace_, "/tmp/ravelio-trace-full-" + std::to_string(getppid()));
    std::exit(0);
  };
  EXPECT_EXIT(InChild(body), ::testing::ExitedWithCode(0),
              "^(skipped: no mounts of its own\n|Ravelio.DLL: The trace [^\n]* cannot be written: "
              "No space left on device. The recording stops; the file keeps what came before.\n)$");
  const std::string copy = "/tmp/ravelio-trace-full-" + std::to_string(getpid());
  if (!std::filesystem::exists(copy)) GTEST_SKIP() << "no mounts of its own";
  std::filesystem::rename(copy, trace_);
  const std::string text = Text(trace_);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  for (const Waveform& wave : BothReadings()) {
    const std::vector<uint64_t> flips = wave.Flips("378H.OutB");
    EXPECT_GT(flips.size(), 100u);
    for (std::size_t k = 0; k < flips.size(); ++k) {
      ASSERT_EQ(wave.Byte(testing_support::DataLines("378H"), flips[k]),
                static_cast<int>((k + 1) & 0xFF));
    }
  }
}

}  // namespace
