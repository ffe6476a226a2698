// SPDX-License-Identifier: GPL-3.0-or-later
// lampmeter's engine over the real Ravelio.DLL and a simulated space with RAVELIO_TRACE on, its
// playback ticking every 20 ms: the trace, as sigrok-cli and GTKWave read it, shows the poll that
// saw the switch, a write at every tick and the lamp bytes the ticks left, in order. The library
// traces from its first call to the end of the process, so the run is a child of its own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "common/testing/waveform_readers.h"
#include "lampmeter/chooser_state.h"
#include "library_rig.h"
#include "ravelio/sim_space.h"
#include "wave_file.h"

namespace lampmeter {
namespace {

constexpr int kSpeed = 64;
constexpr auto kTick = std::chrono::milliseconds(20);

// One unread lead byte, then a block of kSpeed samples for each lamp count from 0 to 8: levels
// 0, 30, 60, ... 240 at volume 5.
std::vector<uint8_t> Steps() {
  std::vector<uint8_t> data{128};
  for (int lamps = 0; lamps <= 8; ++lamps) {
    const int d = lamps * 6;
    for (int k = 0; k < kSpeed; ++k)
      data.push_back(static_cast<uint8_t>(k % 2 ? 128 + d : 128 - d));
  }
  return data;
}

TEST(MeterTraceTest, TheTraceShowsAWriteEveryTickAndTheLampBytesInOrder) {
  for (const char* tool : {"sigrok-cli", "vcd2fst", "fst2vcd"}) {
    if (!testing_support::HaveCommand(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string spacePath = folder.filePath(QStringLiteral("ravelio-ports")).toStdString();
  const std::string trace = folder.filePath(QStringLiteral("meter.vcd")).toStdString();
  const std::string ticks = folder.filePath(QStringLiteral("ticks")).toStdString();
  WaveFolder waves;
  const QString path = waves.Wave(QStringLiteral("steps.wav"), {}, Steps());

  GTEST_FLAG_SET(death_test_style, "fast");
  const auto run = [&] {
    setenv("RAVELIO_DLL", ORVALD_BIN_DIR "/Ravelio.DLL", 1);
    setenv("RAVELIO_PORTS", spacePath.c_str(), 1);
    setenv("RAVELIO_BACKEND", "sim", 1);
    setenv("RAVELIO_TRACE", trace.c_str(), 1);
    std::string error;
    std::optional<ravelio::SimIoSpace> space = ravelio::SimIoSpace::Open(spacePath, error);
    if (!space) std::exit(2);
    LibraryRig rig(path, kSpeed);
    ChosenPath = path;
    rig.engine.LoadWave();
    rig.library.OutB(0x378, 0x5A);       // the lamps start away from every bar
    rig.selection.AddressItemChosen(4);  // "378H(DOS/V PORT2)"
    rig.selection.TriggerPoll();
    space->Write(0x379, 0x80);  // the switch, as another program sets it
    rig.selection.TriggerPoll();
    if (!rig.timer1.IsEnabled()) std::exit(3);
    // When each tick began and ended, for the parent to hold the trace's times against.
    std::FILE* beats = std::fopen(ticks.c_str(), "w");
    if (!beats) std::exit(5);
    const auto now = [] {
      return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
    };
    auto next = std::chrono::steady_clock::now();
    for (int tick = 0; tick < 10 && rig.timer1.IsEnabled(); ++tick) {
      next += kTick;
      std::this_thread::sleep_until(next);
      const long long began = now();
      rig.engine.PlaybackTick();
      std::fprintf(beats, "%lld %lld\n", began, now());
    }
    std::fclose(beats);
    std::exit(rig.timer1.IsEnabled() || !rig.desktop.shown.empty() ? 4 : 0);
  };
  ASSERT_EXIT(run(), ::testing::ExitedWithCode(0), "^$");
  std::vector<std::pair<long long, long long>> beat;
  {
    std::ifstream beats(ticks);
    for (long long began = 0, ended = 0; beats >> began >> ended;) beat.emplace_back(began, ended);
  }
  ASSERT_GE(beat.size(), 9u);

  const auto sigrok = testing_support::ReadWithSigrok(trace);
  const auto gtkwave = testing_support::ReadWithGtkwave(trace);
  ASSERT_TRUE(sigrok) << "sigrok-cli cannot read " << trace;
  ASSERT_TRUE(gtkwave) << "vcd2fst cannot read " << trace;
  for (const testing_support::Waveform& wave : {*sigrok, *gtkwave}) {
    // The poll that saw the switch, then the playback's nine writes; the tenth tick passes the
    // end and writes nothing, so its bar is the ninth's, to the end of the run.
    const std::vector<uint64_t> polls = wave.Flips("379H.InpB");
    ASSERT_FALSE(polls.empty());
    ASSERT_EQ(wave.At("379H.busy", polls.back()), 1);
    std::vector<uint64_t> writes;
    for (uint64_t t : wave.Flips("378H.OutB")) {
      if (t > polls.back()) writes.push_back(t);
    }
    ASSERT_EQ(writes.size(), 9u);
    std::vector<int> bytes;
    for (uint64_t t : writes) bytes.push_back(wave.Byte(testing_support::DataLines("378H"), t));
    uint64_t end = 0;
    for (const auto& [wire, changes] : wave.changes) {
      if (!changes.empty()) end = std::max(end, changes.back().first);
    }
    bytes.push_back(wave.Byte(testing_support::DataLines("378H"), end));
    EXPECT_EQ(bytes, (std::vector<int>{0, 1, 3, 7, 15, 31, 63, 127, 255, 255}));
    // The trace's times are those of the calls: each gap lies between the shortest and the
    // longest the two ticks allow (give or take a microsecond step and the clocks' small
    // disagreement), however late a loaded or emulated machine let a tick run.
    for (std::size_t k = 1; k < writes.size(); ++k) {
      const long long gap = static_cast<long long>(writes[k] - writes[k - 1]);
      const long long shortest = beat[k].first - beat[k - 1].second;
      const long long longest = beat[k].second - beat[k - 1].first;
      const long long slack = 2 + longest / 100;
      EXPECT_GE(gap, shortest - slack) << "tick " << k;
      EXPECT_LE(gap, longest + slack) << "tick " << k;
    }
  }
}

}  // namespace
}  // namespace lampmeter
