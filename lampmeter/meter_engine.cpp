// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/meter_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "lampmeter/wave_loader.h"

namespace lampmeter {

double Level(int32_t sum, int32_t speed, int32_t volume) {
  const double level = volume * (static_cast<double>(sum) / speed);
  return level > 255 ? 255 : level;
}

QPointF NeedleEnd(double level) {
  const double dx = level - 100;
  return {10 + level, 200 - std::sqrt(32400 - dx * dx)};
}

int LampIndex(double level) {
  return std::min(8, static_cast<int>(std::floor(level / 28)));
}

MeterEngine::MeterEngine(MeterControls& controls, DialSurface& dial, Timer& timer1, Ports& ports,
                         platform::Desktop& desktop)
    : controls_(controls), dial_(dial), timer1_(timer1), ports_(ports), desktop_(desktop) {}

void MeterEngine::WindowLoadSetup() {
  for (int i = 0; i <= 8; ++i) state_.BarPatterns[i] = static_cast<int16_t>((1 << i) - 1);
  // The surface always keeps what is drawn on it; only the rest needle is left to draw.
  dial_.DrawLine(kNeedlePivot, kRestNeedleEnd);
}

void MeterEngine::LoadWave() {
  lampmeter::LoadWave(state_, ports_, desktop_);
}

void MeterEngine::StartAction() {
  if (controls_.Caption().endsWith(QStringLiteral("wav"), Qt::CaseSensitive)) {
    timer1_.Enable();
    state_.SpeedSetting = static_cast<int16_t>(controls_.SpeedValue());
    state_.VolumeSetting = static_cast<int16_t>(controls_.VolumeValue());
    return;
  }
  desktop_.Inform(QStringLiteral(u"ファイルが指定されていません。"));
  desktop_.EndProgram();
}

void MeterEngine::PlaybackTick() {
  MeterState& s = state_;
  const int32_t speed = s.SpeedSetting;
  const int32_t first = s.PlayPosition + 1;
  const int32_t last = s.PlayPosition + speed;

  // A tick that passes the end of the data draws nothing, so it need not read either: stopping
  // before the sum keeps every read inside the store, whatever DataLength a header announced.
  if (last > s.DataLength || last > SampleStore::kLastEntry || speed < 1 || first < 1) {
    timer1_.Disable();
    s.PlayPosition = 0;
    return;
  }

  int32_t sum = 0;
  for (int32_t k = first; k <= last; ++k) sum += std::abs(s.Samples[k] - 128);
  s.PlayPosition = last;

  const double level = Level(sum, speed, s.VolumeSetting);
  shownLevel_ = level;
  {
    DialSurface::Batch oneRepaint(dial_);
    dial_.Clear();
    dial_.DrawLine(kNeedlePivot, NeedleEnd(level));
  }

  if (s.PortAddress == 0) return;
  const int lamps = LampIndex(level);
  if (s.MachineKind != platform::MachineFamily::kNone)
    ports_.OutB(s.PortAddress, s.BarPatterns[lamps]);
}

}  // namespace lampmeter
