// SPDX-License-Identifier: GPL-3.0-or-later
// lampmeter's playback engine driving the emulated PC's printer port through Ravelio.DLL, as the
// program binds it: a sound file whose blocks step from silence to full scale lights 0 to 8
// lamps, and after each tick the lamps hold that tick's bar: the latch at 0x378 read with a raw
// inb, with RAVELIO_BACKEND=gpio the eight lines on the GPIO simulator's side, with
// RAVELIO_BACKEND=ftdi the data pins of the lab's FTDI chip. Over gpio and ftdi the start switch
// starts the playback, pressed through the simulator or on the chip's channel B as the address
// menu's poll reads it.
#include <QFile>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/ports.h"
#include "lab/gpio_sim.h"
#include "lab/guest_report.h"
#include "lab/meter_steps.h"
#include "lampmeter/chooser_state.h"
#include "lampmeter/dial_surface.h"
#include "lampmeter/meter_engine.h"
#include "lampmeter/port_selection.h"
#include "lampmeter/timer_switch.h"

namespace {

using namespace lab;

constexpr uint16_t kData = 0x378;
// The data pins of the lab's FTDI chip, which notes each pin state it takes a moment after the
// write that made it: a tick that wrote shows within that moment, one that did not leaves the
// last state.
class FtdiPins {
 public:
  FtdiPins() : seen_(Log().size()) {}  // what earlier runs left

  int Read() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    std::string pins = Log();
    while (pins.size() <= seen_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      pins = Log();
    }
    seen_ = pins.size();
    return pins.empty() ? -1 : static_cast<uint8_t>(pins.back());
  }

  // The switch between channel B's pin 7 and ground.
  static void Press(bool pressed) {
    std::ofstream(Dir() + "/inputs-b", std::ios::trunc) << (pressed ? "7f" : "ff");
  }

 private:
  static std::string Dir() {
    const char* dir = std::getenv("LAB_FTDI_CHIP");
    return dir ? dir : "/tmp/ftdi-chip";
  }
  static std::string Log() {
    std::ifstream in(Dir() + "/pins-a", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  size_t seen_;
};

}  // namespace

int main() {
  lab::RefuseOutsideTheGuest("lab_meter");
  const char* chosen = std::getenv("RAVELIO_BACKEND");
  const std::string backend = chosen ? chosen : "sim";
  lab::Report report;
  report.Begin(("lampmeter_engine_" + backend + "_lamps").c_str());
  if (!lab::GrantPorts(kData, 1)) {
    report.Fail("no raw access to 0x378");
    report.End();
    return report.Status();
  }
  QString notice;
  SetPortLibraryNotice([&notice](const QString& text) { notice += text; });

  const QString path = QStringLiteral("/tmp/steps.wav");
  if (!WriteSteps(path)) report.Fail("cannot write %s", qPrintable(path));

  Controls controls;
  controls.caption = path;
  lampmeter::DialSurface dial;
  lampmeter::FlagTimer timer1;
  LibraryPorts ports;
  NotingDesktop desktop;
  lampmeter::MeterEngine engine(controls, dial, timer1, ports, desktop);
  engine.WindowLoadSetup();
  ChosenPath = path;
  engine.LoadWave();  // CHRVAL1 through the library
  report.Check(engine.State().DataLength == 1 + 9 * kSpeed, "DataLength %d after loading",
               engine.State().DataLength);

  // The DOS/V address as the port selection accepts it; the lamps start away from every bar.
  const bool gpio = backend == "gpio";
  const bool ftdi = backend == "ftdi";
  FtdiPins chip;
  const auto lamps = [gpio, ftdi, &chip] {
    return gpio ? lab::SimByte() : ftdi ? chip.Read() : lab::RawIn(kData);
  };
  const auto press = [gpio](bool pressed) {
    if (gpio) {
      lab::SimPull(lab::kGpioDefaultSwitch, pressed);
    } else {
      FtdiPins::Press(pressed);
    }
  };
  engine.State().PortAddress = static_cast<int16_t>(kData);
  engine.State().MachineKind = platform::MachineFamily::kDosV;
  if (gpio || ftdi) {
    ports.OutB(static_cast<int16_t>(kData), 0x5A);
    report.Check(lamps() == 0x5A, "the lines do not carry 0x5A before the start");
    lampmeter::FlagTimer timer2;
    DosVKeyboard keyboard;
    lampmeter::PortSelection selection(engine, timer2, ports, desktop, keyboard);
    selection.TriggerPoll();
    report.Check(!timer1.IsEnabled(), "playback started with the switch let go");
    press(true);
    selection.TriggerPoll();
    press(false);
    report.Check(timer1.IsEnabled(), "pressing the switch did not start playback");
  } else {
    lab::RawOut(kData, 0x5A);
    engine.StartAction();
    report.Check(timer1.IsEnabled(), "the start action did not enable the playback timer");
  }

  std::vector<int> latches;
  while (timer1.IsEnabled() && latches.size() < 20) {
    engine.PlaybackTick();
    latches.push_back(lamps());
  }
  const std::vector<int>& expected = kStaircase;
  std::string seen;
  for (const int v : latches) {
    if (!seen.empty()) seen += ' ';
    seen += std::to_string(v);
  }
  report.Check(latches == expected, "latches after each tick: %s", seen.c_str());
  report.Check(desktop.shown.empty(), "message shown: %s", desktop.shown.c_str());
  report.Check(notice.isEmpty(), "port library notice: %s", qPrintable(notice));
  report.End((gpio   ? "lines after each tick: "
              : ftdi ? "pins after each tick: "
                     : "latch after each tick: ") +
             seen);
  return report.Status();
}
