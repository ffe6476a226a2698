// SPDX-License-Identifier: GPL-3.0-or-later
// What one 20 ms playback tick costs (sum over 256 samples, level, needle redraw, lamp byte to the
// simulated port through Ravelio.DLL), and what loading a 30000-byte file from the page cache
// costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "common/ports.h"
#include "lampmeter/chooser_state.h"
#include "lampmeter/meter_engine.h"
#include "lampmeter/port_selection.h"
#include "lampmeter/wave_loader.h"

namespace {

using namespace lampmeter;

struct Controls final : MeterControls {
  QString Caption() const override { return QStringLiteral("/bench/sound.wav"); }
  int SpeedValue() const override { return 256; }
  int VolumeValue() const override { return 5; }
};

// Says nothing; a message during a measurement would be a fault, so it ends the run.
struct QuietDesktop final : platform::Desktop {
  void Inform(const QString& text, Icon) override { Fail(text); }
  bool Ask(const QString& text) override { return Fail(text), false; }
  QString ProgramFolder() const override { return QStringLiteral("/"); }
  void EndProgram() override { Fail(QStringLiteral("program ended")); }
  bool Ended() const override { return false; }
  static void Fail(const QString& text) {
    std::fprintf(stderr, "unexpected: %s\n", text.toUtf8().constData());
    std::exit(1);
  }
};

QTemporaryDir& Scratch() {
  static QTemporaryDir dir;
  return dir;
}

QString WriteWave(int dataBytes) {
  QByteArray bytes(44, '\0');
  auto put = [&](int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  bytes.replace(0, 4, "RIFF");
  put(4, 36 + dataBytes, 4);
  bytes.replace(8, 8, "WAVEfmt ");
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 1, 2);
  put(24, 8000, 4);
  put(28, 8000, 4);
  put(32, 1, 2);
  put(34, 8, 2);
  bytes.replace(36, 4, "data");
  put(40, dataBytes, 4);
  std::mt19937 random(7);
  for (int i = 0; i < dataBytes; ++i) bytes.append(static_cast<char>(random() & 0xFF));
  const QString path = Scratch().filePath(QStringLiteral("bench.wav"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::exit(1);
  return path;
}

void PlaybackTick(benchmark::State& state) {
  Controls controls;
  DialSurface dial;
  FlagTimer timer1, timer2;
  LibraryPorts ports;
  QuietDesktop desktop;
  MeterEngine engine(controls, dial, timer1, ports, desktop);
  engine.WindowLoadSetup();
  ChosenPath = WriteWave(29956);
  engine.LoadWave();
  MeterState& s = engine.State();
  s.PortAddress = 0x378;
  s.MachineKind = platform::MachineFamily::kDosV;
  engine.StartAction();

  for (auto _ : state) {
    // Every measured tick is a full one: 256 samples, a needle and a lamp byte.
    if (s.PlayPosition > s.DataLength - 256) s.PlayPosition = 0;
    engine.PlaybackTick();
    benchmark::DoNotOptimize(dial.Image().constBits());
  }
  if (!timer1.IsEnabled()) std::exit(1);
}
BENCHMARK(PlaybackTick);

void LoadWave30000Bytes(benchmark::State& state) {
  MeterState meter;
  LibraryPorts ports;
  QuietDesktop desktop;
  ChosenPath = WriteWave(30000 - 44);
  LoadWave(meter, ports, desktop);  // warms the page cache and binds CHRVAL1
  for (auto _ : state) {
    LoadWave(meter, ports, desktop);
    benchmark::DoNotOptimize(meter.Samples.data());
  }
  if (meter.DataLength != 29956) std::exit(1);
}
BENCHMARK(LoadWave30000Bytes);

}  // namespace

int main(int argc, char** argv) {
  // Bind the library built beside the programs, on a simulated I/O space of this run's own.
  if (!Scratch().isValid()) return 1;
  setenv("RAVELIO_DLL", ORVALD_BIN_DIR "/Ravelio.DLL", 0);
  setenv("RAVELIO_BACKEND", "sim", 1);
  setenv("RAVELIO_PORTS", Scratch().filePath(QStringLiteral("ports")).toLocal8Bit().constData(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
