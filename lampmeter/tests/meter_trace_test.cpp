// SPDX-License-Identifier: GPL-3.0-or-later
// lampmeter's engine over the real Ravelio.DLL and a simulated space with RAVELIO_TRACE on, its
// playback ticking every 20 ms: the trace, as sigrok-cli and GTKWave read it, shows the poll that
// saw the switch, a write at every tick and the lamp bytes the ticks left, in order. The library
// traces from its first call to the end of the process, so the run is a child of its own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "common/ports.h"
#include "common/testing/waveform_readers.h"
#include "lampmeter/chooser_state.h"
#include "lampmeter/port_selection.h"
#include "meter_fixture.h"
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
    FakeControls controls;
    controls.caption = path;
    controls.speed = kSpeed;
    controls.volume = 5;
    DialSurface dial;
    FlagTimer timer1, timer2;
    LibraryPorts library;
    FakeDesktop desktop;
    FakeKeyboard keyboard(0);
    MeterEngine engine(controls, dial, timer1, library, desktop);
    PortSelection selection(engine, timer2, library, desktop, keyboard);
    selection.FillAddressTable();
    engine.WindowLoadSetup();
    ChosenPath = path;
    engine.LoadWave();
    library.OutB(0x378, 0x5A);       // the lamps start away from every bar
    selection.AddressItemChosen(4);  // "378H(DOS/V PORT2)"
    selection.TriggerPoll();
    space->Write(0x379, 0x80);  // the switch, as another program sets it
    selection.TriggerPoll();
    if (!timer1.IsEnabled()) std::exit(3);
    // When each tick began, for the parent to hold the trace's times against.
    std::FILE* beats = std::fopen(ticks.c_str(), "w");
    if (!beats) std::exit(5);
    auto next = std::chrono::steady_clock::now();
    for (int tick = 0; tick < 10 && timer1.IsEnabled(); ++tick) {
      next += kTick;
      std::this_thread::sleep_until(next);
      const auto began = std::chrono::steady_clock::now().time_since_epoch();
      std::fprintf(beats, "%lld\n",
                   static_cast<long long>(
                       std::chrono::duration_cast<std::chrono::microseconds>(began).count()));
      engine.PlaybackTick();
    }
    std::fclose(beats);
    std::exit(timer1.IsEnabled() || !desktop.shown.empty() ? 4 : 0);
  };
  ASSERT_EXIT(run(), ::testing::ExitedWithCode(0), "^$");
  std::vector<long long> began;
  {
    std::ifstream beats(ticks);
    for (long long t = 0; beats >> t;) began.push_back(t);
  }
  ASSERT_GE(began.size(), 9u);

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
    // The trace's times are those of the calls: held against when each tick really began, not
    // against the 20 ms a loaded or emulated machine may miss.
    for (std::size_t k = 1; k < writes.size(); ++k) {
      EXPECT_NEAR(static_cast<double>(writes[k] - writes[k - 1]),
                  static_cast<double>(began[k] - began[k - 1]), 2000.0)
          << "tick " << k;
    }
  }
}

}  // namespace
}  // namespace lampmeter
