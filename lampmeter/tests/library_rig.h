// SPDX-License-Identifier: GPL-3.0-or-later
// The engine and the address menu's selection over the real Ravelio.DLL, wired as the main window
// wires them, for the tests that play a sound to the library's ports.
#pragma once

#include <QString>

#include "common/ports.h"
#include "common/testing/fake_platform.h"
#include "lampmeter/port_selection.h"
#include "meter_fixture.h"

namespace lampmeter {

// The address table is filled and the window's load has run; no sound is loaded yet.
struct LibraryRig {
  LibraryRig(const QString& caption, int speed) : controls(Controls(caption, speed)) {
    selection.FillAddressTable();
    engine.WindowLoadSetup();
  }

  static FakeControls Controls(const QString& caption, int speed) {
    FakeControls made;
    made.caption = caption;
    made.speed = speed;
    made.volume = 5;
    return made;
  }

  FakeControls controls;
  DialSurface dial;
  FlagTimer timer1, timer2;
  LibraryPorts library;
  FakeDesktop desktop;
  FakeKeyboard keyboard{0};
  MeterEngine engine{controls, dial, timer1, library, desktop};
  PortSelection selection{engine, timer2, library, desktop, keyboard};
};

}  // namespace lampmeter
