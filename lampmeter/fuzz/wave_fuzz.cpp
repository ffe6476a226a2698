// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as the chosen sound file, read from memory: the loader, then playback at a
// handful of speeds until it stops. Besides the sanitizers (the sample store lives on the heap, so
// a stray index is an overflow), every conversion count and every play position is checked
// against what the file can hold.
#include <QString>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "common/ports.h"
#include "lampmeter/meter_engine.h"
#include "lampmeter/wave_loader.h"

namespace {

using namespace lampmeter;

void Check(bool ok, const char* what, long long value) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s (%lld)\n", what, value);
  std::abort();
}

long long heldBytes = 0;  // data bytes after the header in the current input

class CheckingPorts final : public Ports {
 public:
  int16_t InpB(int16_t) override { return 0; }
  void OutB(int16_t port, int16_t value) override {
    Check(port == 0x378, "lamp port", port);
    Check(value >= 0 && value <= 255 && ((value + 1) & value) == 0, "lamp byte", value);
  }
  void CHRVAL1(const char* text, int16_t* first, int16_t count) override {
    Check(count >= 0 && count <= kReadBufferBytes && count <= heldBytes, "conversion count", count);
    for (int k = 0; k < count; ++k) first[k] = static_cast<unsigned char>(text[k]);
  }
};

class SilentDesktop final : public platform::Desktop {
 public:
  void Inform(const QString&, Icon) override {}
  bool Ask(const QString&) override { return false; }
  QString ProgramFolder() const override { return QStringLiteral("/"); }
  void EndProgram() override { Check(false, "the program ended", 0); }
  bool Ended() const override { return false; }
};

struct Controls final : MeterControls {
  QString Caption() const override { return QStringLiteral("/fuzz/input.wav"); }
  int SpeedValue() const override { return speed; }
  int VolumeValue() const override { return volume; }
  int speed = 1;
  int volume = 10;
};

// Speeds at the ends of the bar, one that divides the data in whole ticks more often than not, and
// one taken from the input so that every speed can be reached.
std::array<int, 5> Speeds(const uint8_t* data, size_t size) {
  const int fromInput = size > 0 ? 1 + data[size - 1] : 1;
  return {256, 255, 64, 17, fromInput};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  heldBytes =
      size > static_cast<size_t>(kDataOffset) ? static_cast<long long>(size) - kDataOffset : 0;

  static Controls controls;
  // A one-pixel surface: the needle is drawn as in the program, without the cost of the area.
  static DialSurface dial(Qt::white, 1, 1);
  FlagTimer timer1;
  CheckingPorts ports;
  SilentDesktop desktop;
  MeterEngine engine(controls, dial, timer1, ports, desktop);
  engine.WindowLoadSetup();
  MeterState& s = engine.State();
  s.PortAddress = 0x378;
  s.MachineKind = platform::MachineFamily::kDosV;

  MemoryWaveFile file(std::span(reinterpret_cast<const char*>(data), size));
  static const QString path = QStringLiteral("/fuzz/input.wav");
  LoadWave(s, file, path, ports, desktop);
  Check(s.DataLength >= 0 && s.DataLength <= heldBytes, "DataLength", s.DataLength);

  for (const int speed : Speeds(data, size)) {
    controls.speed = speed;
    controls.volume = 1 + speed % 10;
    engine.StartAction();
    const int bound = s.DataLength / speed + 2;
    int ticks = 0;
    while (timer1.IsEnabled()) {
      ++ticks;
      Check(ticks <= bound, "ticks of one playback", ticks);
      engine.PlaybackTick();
      Check(s.PlayPosition >= 0 && s.PlayPosition <= s.DataLength, "PlayPosition", s.PlayPosition);
    }
    Check(ticks == s.DataLength / speed + 1, "ticks of one playback", ticks);
  }
  return 0;
}
