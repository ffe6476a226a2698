// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the real METER window: the time from the process's start to its first painted frame
// and the resident memory then; then, over about ten seconds of playback through Ravelio.DLL on a
// simulated I/O space of its own, the spread of the playback timer's intervals, the time of each
// tick together with the repaint it causes, and the process's CPU time.
// Usage: lampmeter_window_measure [--moving] [START_NS]   (START_NS: `date +%s%N` taken just
// before the run; without it the time counts from main()). The tone's loudness steps every 400
// samples, so that the needle rests for about seven ticks at each step; with --moving it steps
// every tick, and every tick shows a new needle.
//        lampmeter_window_measure --bare   (a bare window with a 20 ms timer that does nothing:
// its CPU time over the same ten seconds, the floor for the playback's).
//        lampmeter_window_measure --bare-repaint   (the same window, but each tick repaints a
// 76 x 69 pixel part of it, about the box around a moving needle: the floor for a playback that
// shows something new at every tick).
// Both run on the display of DISPLAY or WAYLAND_DISPLAY, or offscreen without one (unless
// QT_QPA_PLATFORM says otherwise); the first line names the window system.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "common/portio.h"
#include "common/ports.h"
#include "lampmeter/chooser_state.h"
#include "lampmeter/meter_window.h"
#include "platform/application.h"

namespace {

int64_t WallNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  }
  return -1;
}

// Reports what would be a message box on standard error; the measurement shows none.
class ConsoleDesktop final : public platform::Desktop {
 public:
  void Inform(const QString& text, Icon) override {
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    ++messages;
  }
  bool Ask(const QString& text) override {
    Inform(text, Icon::kNone);
    return false;
  }
  QString ProgramFolder() const override { return QCoreApplication::applicationDirPath(); }
  void EndProgram() override {
    ended = true;
    QCoreApplication::exit(1);
  }
  bool Ended() const override { return ended; }
  bool ended = false;
  int messages = 0;
};

class DosVKeyboard final : public platform::KeyboardInfo {
 public:
  int32_t KeyboardType(int32_t) override { return 0; }
};

// Stamps the end of the first paint of any widget: the queued call runs once the whole frame of
// that repaint has been painted and flushed.
class FirstPaint final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !queued && watched->isWidgetType()) {
      queued = true;
      QTimer::singleShot(0, this, [this] {
        paintedNs = WallNs();
        rssKb = StatusKb("VmRSS");
      });
    }
    return false;
  }
  bool queued = false;
  int64_t paintedNs = 0;
  long rssKb = 0;
};

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double SteadyMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Times every event from outside: a playback timer's event, and the first repaint request that
// follows it before the next tick (the widget's paint and the flush to the screen), summed into one
// figure per tick. A repaint done inside the timer's event counts with the tick.
class TimingApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (tickTimer == nullptr || depth_ > 0) return QApplication::notify(receiver, event);
    const bool tick = event->type() == QEvent::Timer && receiver == tickTimer;
    const bool repaint = event->type() == QEvent::UpdateRequest && open_ && !repainted_;
    if (!tick && !repaint) return QApplication::notify(receiver, event);
    ++depth_;
    const double started = SteadyMs();
    const bool result = QApplication::notify(receiver, event);
    const double took = SteadyMs() - started;
    --depth_;
    if (tick) {
      Finish();
      tickMs_ = took;
      repaintMs_ = 0;
      open_ = true;
      repainted_ = false;
    } else {
      repaintMs_ = took;
      repainted_ = true;
    }
    return result;
  }

  // Closes the last tick's figure.
  void Finish() {
    if (!open_) return;
    tickMs.push_back(tickMs_);
    repaintMs.push_back(repaintMs_);
    tickAndRepaintMs.push_back(tickMs_ + repaintMs_);
    open_ = false;
  }

  QObject* tickTimer = nullptr;
  std::vector<double> tickMs, repaintMs, tickAndRepaintMs;

 private:
  int depth_ = 0;
  bool open_ = false;
  bool repainted_ = false;
  double tickMs_ = 0;
  double repaintMs_ = 0;
};

// Fills what it is asked to repaint, in one colour at one tick and another at the next; each
// tick asks for its repaint as the dial does.
class Flasher final : public QWidget {
 public:
  Flasher() { setAttribute(Qt::WA_OpaquePaintEvent); }
  void Tick() {
    dark_ = !dark_;
    update(QRect(40, 30, 76, 69));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter(this).fillRect(event->rect(), dark_ ? Qt::darkGreen : Qt::lightGray);
  }

 private:
  bool dark_ = false;
};

int MeasureBareWindow(int argc, char** argv, bool repaint) {
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  std::printf("window system: %s\n", QGuiApplication::platformName().toUtf8().constData());
  Flasher window;
  window.resize(168, 210);
  window.show();
  QTimer timer;
  timer.setInterval(20);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (repaint) window.Tick();
  });
  QTimer::singleShot(500, [&] {
    const double cpu = CpuMs();
    const double wall = SteadyMs();
    timer.start();
    QTimer::singleShot(10140, [&, cpu, wall] {
      std::printf("bare window, 20 ms timer%s: CPU %.1f ms over %.2f s\n",
                  repaint ? ", a repaint each tick" : "", CpuMs() - cpu, (SteadyMs() - wall) / 1e3);
      app.quit();
    });
  });
  return app.exec();
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t mainNs = WallNs();
  // Both windows are measured on the same window system: the display there is, else offscreen.
  const bool display = getenv("DISPLAY") != nullptr || getenv("WAYLAND_DISPLAY") != nullptr;
  if (!display) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc > 1 && std::string(argv[1]) == "--bare") return MeasureBareWindow(argc, argv, false);
  if (argc > 1 && std::string(argv[1]) == "--bare-repaint") {
    return MeasureBareWindow(argc, argv, true);
  }
  const bool moving = argc > 1 && std::string(argv[1]) == "--moving";
  const int startArg = moving ? 2 : 1;
  const int64_t startNs = argc > startArg ? std::strtoll(argv[startArg], nullptr, 10) : mainNs;
  // At speed 59 a tick takes 59 samples.
  const uint32_t step = moving ? 59 : 400;
  QTemporaryDir scratch;
  const std::string space = (scratch.path() + QStringLiteral("/ports")).toStdString();
  setenv("RAVELIO_PORTS", space.c_str(), 1);
  setenv("RAVELIO_BACKEND", "sim", 1);
  if (!getenv("RAVELIO_DLL")) setenv("RAVELIO_DLL", ORVALD_BIN_DIR "/Ravelio.DLL", 1);

  platform::PrepareWindowSystem();
  TimingApplication app(argc, argv);
  platform::SetUpApplication(QStringLiteral("lampmeter"));
  ConsoleDesktop desktop;
  SetPortLibraryNotice(
      [&](const QString& text) { desktop.Inform(text, platform::Desktop::Icon::kNone); });
  LibraryPorts ports;
  DosVKeyboard keyboard;
  FirstPaint firstPaint;
  app.installEventFilter(&firstPaint);

  lampmeter::MeterWindow window(ports, desktop, keyboard);
  window.show();
  while (firstPaint.paintedNs == 0) app.processEvents(QEventLoop::WaitForMoreEvents);
  app.removeEventFilter(&firstPaint);
  std::printf("window system: %s\n", QGuiApplication::platformName().toUtf8().constData());
  std::printf("start to first painted window: %.1f ms (from main(): %.1f ms)\n",
              (firstPaint.paintedNs - startNs) / 1e6, (firstPaint.paintedNs - mainNs) / 1e6);
  std::printf("resident memory then: %ld KiB (peak %ld KiB)\n", firstPaint.rssKb,
              StatusKb("VmHWM"));

  // The largest file the loader takes, a tone that swings the needle and the lamps; at speed 59 it
  // plays for 507 ticks, about 10.1 s.
  const QString path = scratch.path() + QStringLiteral("/tone.wav");
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    const uint32_t n = 30000 - 44;
    QByteArray bytes("RIFF");
    const auto put = [&bytes](uint32_t v, int count) {
      for (int i = 0; i < count; ++i) bytes.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(36 + n, 4);
    bytes.append("WAVEfmt ");
    put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(8000, 4), put(1, 2), put(8, 2);
    bytes.append("data");
    put(n, 4);
    for (uint32_t i = 0; i < n; ++i)
      bytes.append(static_cast<char>(128 + ((i / step) % 60) * (i % 2 ? 1 : -1)));
    file.write(bytes);
  }
  ChosenPath = path;
  window.setWindowTitle(path);
  window.Engine().LoadWave();
  window.AddressItemClicked(4);
  window.SpeedScroll()->setValue(59);

  std::vector<int64_t> ticks;
  ticks.reserve(600);
  QObject::connect(&window.Timer1(), &QTimer::timeout, [&] {
    ticks.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
    if (!window.Timer1().isActive()) app.quit();
  });
  app.tickTimer = &window.Timer1();
  const double cpuBefore = CpuMs();
  window.Engine().StartAction();
  app.exec();
  const double cpuMs = CpuMs() - cpuBefore;
  app.Finish();
  app.tickTimer = nullptr;

  std::vector<double> deviationMs;
  double sumMs = 0;
  for (size_t i = 1; i < ticks.size(); ++i) {
    const double interval = (ticks[i] - ticks[i - 1]) / 1e6;
    sumMs += interval;
    deviationMs.push_back(std::abs(interval - 20.0));
  }
  if (deviationMs.empty() || desktop.messages > 0) return 3;
  std::printf("playback: %zu ticks over %.2f s, mean interval %.3f ms\n", ticks.size(),
              (ticks.back() - ticks.front()) / 1e9,
              sumMs / static_cast<double>(deviationMs.size()));
  std::printf("|interval - 20 ms|: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
              Percentile(deviationMs, 0.5), Percentile(deviationMs, 0.99),
              *std::max_element(deviationMs.begin(), deviationMs.end()));
  const auto& spent = app.tickAndRepaintMs;
  if (!spent.empty()) {
    std::printf("tick + repaint: %zu ticks, median %.4f ms, p90 %.4f ms\n", spent.size(),
                Percentile(spent, 0.5), Percentile(spent, 0.9));
    std::printf(
        "  of which the timer's event: median %.4f ms; the repaint after it: median %.4f ms\n",
        Percentile(app.tickMs, 0.5), Percentile(app.repaintMs, 0.5));
  }
  std::printf("playback CPU %.1f ms over %.2f s\n", cpuMs, (ticks.back() - ticks.front()) / 1e9);
  return 0;
}
