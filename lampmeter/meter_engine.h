// SPDX-License-Identifier: GPL-3.0-or-later
// Playback of the loaded samples as a needle on the dial and a lamp byte on the printer port.
#pragma once

#include <QPointF>
#include <QString>
#include <cstdint>

#include "common/ports.h"
#include "lampmeter/dial_surface.h"
#include "lampmeter/meter_state.h"
#include "lampmeter/timer_switch.h"
#include "platform/desktop.h"

namespace lampmeter {

// What the start action reads from the main window.
class MeterControls {
 public:
  virtual ~MeterControls() = default;
  // The main window's caption: "LAMPMETER" at start, then the chosen path.
  virtual QString Caption() const = 0;
  // Current values of SpeedScroll (1 to 256) and VolumeScroll (1 to 10).
  virtual int SpeedValue() const = 0;
  virtual int VolumeValue() const = 0;
};

// The needle turns about this point of the dial's coordinate system.
inline constexpr QPointF kNeedlePivot{100.0, 200.0};
// The rest needle's end, drawn once when the window loads.
inline constexpr QPointF kRestNeedleEnd{10.0, 50.0};

// volume times the mean deviation sum / speed, limited to 255. speed must be 1 or more.
double Level(int32_t sum, int32_t speed, int32_t volume);
// End of the needle for a level of 0 to 255, on the circle of radius 180 about (110, 200).
QPointF NeedleEnd(double level);
// Number of lamps to light for a level of 0 to 255: whole part of level / 28, at most 8.
int LampIndex(double level);

class MeterEngine {
 public:
  // All references must outlive the engine. timer1 is the 20 ms playback timer.
  MeterEngine(MeterControls& controls, DialSurface& dial, Timer& timer1, Ports& ports,
              platform::Desktop& desktop);

  MeterState& State() { return state_; }
  const MeterState& State() const { return state_; }

  // Part of the window's load: fills BarPatterns and draws the rest needle.
  void WindowLoadSetup();
  // LoadWave over this engine's state (the file menu's read item, after the caption was set).
  void LoadWave();
  // The Start button, also the trigger poll: a caption ending in "wav" (case-sensitive) enables
  // the playback timer and takes speed and volume from the bars; any other caption shows
  // "ファイルが指定されていません。" and ends the program.
  void StartAction();
  // The playback timer's event: consumes SpeedSetting samples, draws the needle and writes the
  // lamp byte when a port is in force; the tick that would pass DataLength stops and rewinds.
  void PlaybackTick();

  // The level the needle shows: 0 at rest, then that of the last tick that drew.
  double ShownLevel() const { return shownLevel_; }

 private:
  MeterState state_;
  double shownLevel_ = 0;
  MeterControls& controls_;
  DialSurface& dial_;
  Timer& timer1_;
  Ports& ports_;
  platform::Desktop& desktop_;
};

}  // namespace lampmeter
