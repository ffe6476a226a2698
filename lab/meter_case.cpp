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
#include "lampmeter/chooser_state.h"
#include "lampmeter/dial_surface.h"
#include "lampmeter/meter_engine.h"
#include "lampmeter/port_selection.h"
#include "lampmeter/timer_switch.h"

namespace {

constexpr uint16_t kData = 0x378;
constexpr int kSpeed = 64;
constexpr int kVolume = 5;

// Any message box would stop the real program; here it is noted as a failure.
class NotingDesktop final : public platform::Desktop {
 public:
  void Inform(const QString& text, Icon) override { shown += text.toStdString() + "\n"; }
  bool Ask(const QString& text) override {
    shown += text.toStdString() + "\n";
    return false;
  }
  QString ProgramFolder() const override { return QStringLiteral("/ORVALD"); }
  void EndProgram() override { ended = true; }
  bool Ended() const override { return ended; }
  std::string shown;
  bool ended = false;
};

// An IBM-compatible keyboard: the DOS/V addresses need no question.
struct DosVKeyboard final : platform::KeyboardInfo {
  int32_t KeyboardType(int32_t) override { return 0; }
};

struct Controls final : lampmeter::MeterControls {
  QString Caption() const override { return caption; }
  int SpeedValue() const override { return kSpeed; }
  int VolumeValue() const override { return kVolume; }
  QString caption;
};

void Put(std::vector<char>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// An 8-bit mono file: one unread lead byte, then one block of kSpeed samples per lamp count, with
// a mean distance from 128 that gives the level 5 * d inside that count's band of 28.
bool WriteSteps(const QString& path) {
  std::vector<char> data(1, static_cast<char>(128));
  for (int lamps = 0; lamps <= 8; ++lamps) {
    const int d = lamps * 6;  // levels 0, 30, 60, ... 240
    for (int k = 0; k < kSpeed; ++k) data.push_back(static_cast<char>(k % 2 ? 128 + d : 128 - d));
  }
  std::vector<char> file;
  const auto tag = [&file](const char* text) { file.insert(file.end(), text, text + 4); };
  tag("RIFF");
  Put(file, static_cast<uint32_t>(36 + data.size()), 4);
  tag("WAVE");
  tag("fmt ");
  Put(file, 16, 4);
  Put(file, 1, 2);     // PCM
  Put(file, 1, 2);     // mono
  Put(file, 8000, 4);  // samples a second
  Put(file, 8000, 4);  // bytes a second
  Put(file, 1, 2);     // block align
  Put(file, 8, 2);     // bits a sample
  tag("data");
  Put(file, static_cast<uint32_t>(data.size()), 4);
  file.insert(file.end(), data.begin(), data.end());
  QFile out(path);
  return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         out.write(file.data(), static_cast<qint64>(file.size())) ==
             static_cast<qint64>(file.size());
}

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
  const bool gpio = backend == "gpio";
  const bool ftdi = backend == "ftdi";
  if (!gpio && !ftdi && !lab::GrantPorts(kData, 1)) {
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
  // Nine ticks light 0 to 8 lamps; the tenth passes the end, writes nothing and stops.
  const std::vector<int> expected = {0, 1, 3, 7, 15, 31, 63, 127, 255, 255};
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
