// SPDX-License-Identifier: GPL-3.0-or-later
// The engine wired to fakes, as the main window wires it to the real things.
#pragma once

#include <QString>

#include "common/testing/fake_platform.h"
#include "lampmeter/dial_surface.h"
#include "lampmeter/meter_engine.h"
#include "lampmeter/timer_switch.h"

namespace lampmeter {

struct FakeControls final : MeterControls {
  QString Caption() const override { return caption; }
  int SpeedValue() const override { return speed; }
  int VolumeValue() const override { return volume; }
  QString caption = QStringLiteral("/home/user/sound.wav");
  int speed = 64;
  int volume = 5;
};

// Engine over the given ports; the window's load has run.
template <typename PortsT>
struct MeterRig {
  MeterRig() { engine.WindowLoadSetup(); }

  MeterState& State() { return engine.State(); }
  // Entries 1 to count hold value; DataLength becomes count.
  void Fill(int count, int16_t value) {
    for (int k = 1; k <= count; ++k) State().Samples[k] = value;
    State().DataLength = count;
  }
  // Runs ticks while the playback timer is enabled, at most limit; returns the ticks run.
  int PlayToEnd(int limit = 40000) {
    int ticks = 0;
    while (timer1.IsEnabled() && ticks < limit) {
      engine.PlaybackTick();
      ++ticks;
    }
    return ticks;
  }

  FakeControls controls;
  DialSurface dial;
  FlagTimer timer1;
  PortsT ports;
  FakeDesktop desktop;
  MeterEngine engine{controls, dial, timer1, ports, desktop};
};

}  // namespace lampmeter
