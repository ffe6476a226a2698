// SPDX-License-Identifier: GPL-3.0-or-later
// The firmata backend against an emulated Uno (uno_runner) running a Firmata firmware, through
// Ravelio.DLL as the programs bind it (RAVELIO_DLL). Each case runs in a child process of its own,
// so that each chooses its backend afresh.
//
// Usage: lab_firmata_cases RUNNER FIRMWARE.hex LABEL     the cases of one firmware
//        lab_firmata_cases --ports                      the cases of a port with no board
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ports.h"
#include "lab/guest_report.h"
#include "lab/meter_steps.h"
#include "lampmeter/chooser_state.h"
#include "lampmeter/dial_surface.h"
#include "lampmeter/port_selection.h"
#include "lampmeter/timer_switch.h"

namespace {

constexpr int16_t kData = 0x378;
constexpr int16_t kStatus = 0x379;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The emulated board: its port, the lamps it drives, its switch.
class Uno {
 public:
  Uno(const std::string& runner, const std::string& hex, bool resets = true) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<const char*> args{runner.c_str()};
      if (!resets) args.push_back("--no-reset");
      args.push_back(hex.c_str());
      args.push_back(nullptr);
      execv(runner.c_str(), const_cast<char* const*>(args.data()));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toRunner_ = in[1];
    fromRunner_ = out[0];
    std::string line;
    if (ReadLine(line, 5000) && line.rfind("pty ", 0) == 0) port_ = line.substr(4);
  }
  ~Uno() {
    if (toRunner_ >= 0) close(toRunner_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (fromRunner_ >= 0) close(fromRunner_);
  }
  Uno(const Uno&) = delete;
  Uno& operator=(const Uno&) = delete;

  const std::string& Port() const { return port_; }

  void Press(bool pressed) {
    const std::string command = pressed ? "press\n" : "release\n";
    if (write(toRunner_, command.data(), command.size()) < 0) std::perror("lab_firmata_cases");
  }

  // Waits until the lamps show value; false when they do not within ms.
  bool WaitLamps(int value, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (lamps_ != value) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      std::string line;
      if (left <= 0 || !ReadLine(line, left)) return false;
      unsigned seen = 0;
      if (std::sscanf(line.c_str(), "lamps %x", &seen) == 1) {
        lamps_ = static_cast<int>(seen);
        ++changes_;
      }
    }
    return true;
  }
  // The lamps as the runner last said, after what it says within ms.
  int Lamps(int ms) {
    WaitLamps(-2, ms);
    return lamps_;
  }
  int Changes() const { return changes_; }

 private:
  bool ReadLine(std::string& line, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (true) {
      const std::size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return true;
      }
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      if (left <= 0) return false;
      pollfd ask{fromRunner_, POLLIN, 0};
      if (poll(&ask, 1, left) <= 0) return false;
      char bytes[512];
      const ssize_t got = read(fromRunner_, bytes, sizeof bytes);
      if (got <= 0) return false;
      buffer_.append(bytes, static_cast<std::size_t>(got));
    }
  }

  pid_t pid_ = -1;
  int toRunner_ = -1;
  int fromRunner_ = -1;
  std::string port_;
  std::string buffer_;
  int lamps_ = -1;
  int changes_ = 0;
};

struct Where {
  std::string runner;
  std::string hex;
  std::string label;
};

// What the library told: the refusal at the first call, or news later.
QString told;

void UseBoard(const std::string& port) {
  setenv("RAVELIO_BACKEND", "firmata", 1);
  setenv("RAVELIO_FIRMATA", port.c_str(), 1);
  SetPortLibraryNotice([](const QString& text) { told += text + "\n"; });
}

// The first call opens the port and waits for the board; false when the library is unplugged.
bool Serves(lab::Report& report, LibraryPorts& ports) {
  const auto start = Clock::now();
  ports.InpB(kStatus);
  std::printf("LAB INFO first call, from opening the port to the pins set up: %.0f ms\n",
              MsSince(start));
  report.Check(told.isEmpty(), "the library says: %s", qPrintable(told));
  return told.isEmpty();
}

void EveryByteInOrder(const Where& where, lab::Report& report) {
  Uno uno(where.runner, where.hex);
  UseBoard(uno.Port());
  LibraryPorts ports;
  if (!Serves(report, ports)) return;
  std::vector<double> times;
  std::string missed;
  const int before = uno.Changes();
  for (int value = 0; value < 256; ++value) {
    const auto start = Clock::now();
    ports.OutB(kData, static_cast<int16_t>(value));
    times.push_back(MsSince(start));
    if (!uno.WaitLamps(value, 2000)) {
      missed += (missed.empty() ? "" : ", ") + std::to_string(value) + " (lamps show " +
                std::to_string(uno.Lamps(0)) + ")";
      if (missed.size() > 200) break;
    }
  }
  report.Check(missed.empty(), "bytes the pins never showed: %s", missed.c_str());
  report.Check(ports.InpB(kData) == 255, "InpB of the data port gives %d, not 255",
               ports.InpB(kData));
  std::sort(times.begin(), times.end());
  std::printf(
      "LAB INFO %s: OutB median %.3f ms, slowest %.3f ms, over %zu calls; the pins took "
      "%d states for 256 bytes\n",
      where.label.c_str(), times[times.size() / 2], times.back(), times.size(),
      uno.Changes() - before);
}

void SwitchLowAndHigh(const Where& where, lab::Report& report) {
  Uno uno(where.runner, where.hex);
  UseBoard(uno.Port());
  LibraryPorts ports;
  if (!Serves(report, ports)) return;
  const auto reads = [&ports](int16_t port, int wanted) {
    const auto until = Clock::now() + std::chrono::seconds(2);
    int value = ports.InpB(port);
    while (value != wanted && Clock::now() < until) {
      usleep(2000);
      value = ports.InpB(port);
    }
    return value;
  };
  // Released, D2 floats: it reads high only through the pull-up the backend asked for.
  int value = reads(kStatus, 0);
  report.Check(value == 0, "released: InpB(0x379) = 0x%X, not 0", value);
  uno.Press(true);
  value = reads(kStatus, 0x80);
  report.Check(value == 0x80, "pressed: InpB(0x379) = 0x%X, not 0x80", value);
  value = reads(0x42, 0x04);
  report.Check(value == 0x04, "pressed: InpB(0x42) = 0x%X, not 0x04", value);
  uno.Press(false);
  value = reads(kStatus, 0);
  report.Check(value == 0, "released again: InpB(0x379) = 0x%X, not 0", value);
}

// A port left cooked by an earlier program: 0x0A would go out as 0x0D 0x0A.
void CookedPort(const Where& where, lab::Report& report) {
  Uno uno(where.runner, where.hex);
  const int fd = open(uno.Port().c_str(), O_RDWR | O_NOCTTY);
  termios mode{};
  if (fd < 0 || tcgetattr(fd, &mode) != 0) {
    report.Fail("cannot set %s up cooked", uno.Port().c_str());
    return;
  }
  mode.c_oflag |= OPOST | ONLCR;
  mode.c_lflag |= ICANON | ECHO | ISIG;
  mode.c_iflag |= ICRNL | IXON;
  tcsetattr(fd, TCSANOW, &mode);
  close(fd);
  UseBoard(uno.Port());
  LibraryPorts ports;
  if (!Serves(report, ports)) return;
  for (const int value : {0x0A, 0x0D, 0x11, 0x13, 0x03}) {
    ports.OutB(kData, static_cast<int16_t>(value));
    report.Check(uno.WaitLamps(value, 2000), "0x%02X shows as 0x%02X on the pins", value,
                 uno.Lamps(0));
  }
}

void SecondProgramRefused(const Where& where, lab::Report& report) {
  Uno uno(where.runner, where.hex);
  UseBoard(uno.Port());
  LibraryPorts ports;
  if (!Serves(report, ports)) return;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return;
  const pid_t second = fork();
  if (second == 0) {
    close(pipeEnds[0]);
    told.clear();
    // A program of its own: the library not yet loaded in it.
    execl("/proc/self/exe", "lab_firmata_cases", "--second", uno.Port().c_str(),
          std::to_string(pipeEnds[1]).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  std::string said;
  char bytes[1024];
  ssize_t got = 0;
  while ((got = read(pipeEnds[0], bytes, sizeof bytes)) > 0) said.append(bytes, got);
  close(pipeEnds[0]);
  waitpid(second, nullptr, 0);
  lab::Info("second program", said);
  const std::string holder = std::to_string(getpid()) + " (lab_firmata_cas";
  report.Check(said.find("is held by another program") != std::string::npos,
               "the second program was not refused");
  report.Check(said.find(holder) != std::string::npos, "the holder %s is not named",
               holder.c_str());
  ports.OutB(kData, 0x81);
  report.Check(uno.WaitLamps(0x81, 2000), "the first program no longer drives the pins");
}

// The second program of SecondProgramRefused: says what the library told it.
int Second(const char* port, int answer) {
  UseBoard(port);
  LibraryPorts ports;
  ports.InpB(kStatus);
  const std::string text = told.toStdString();
  if (write(answer, text.data(), text.size()) < 0) return 1;
  return 0;
}

// lampmeter's engine, started by the switch on D2 as the address menu's poll reads it.
void LampmeterEngine(const Where& where, lab::Report& report) {
  Uno uno(where.runner, where.hex);
  UseBoard(uno.Port());
  const QString path =
      QString::fromStdString("/tmp/firmata-steps-" + std::to_string(getpid()) + ".wav");
  if (!lab::WriteSteps(path)) report.Fail("cannot write %s", qPrintable(path));
  lab::Controls controls;
  controls.caption = path;
  lampmeter::DialSurface dial;
  lampmeter::FlagTimer timer1;
  LibraryPorts ports;
  lab::NotingDesktop desktop;
  lampmeter::MeterEngine engine(controls, dial, timer1, ports, desktop);
  engine.WindowLoadSetup();
  ChosenPath = path;
  engine.LoadWave();  // the first call: CHRVAL1 through the library chooses the backend
  std::remove(path.toLocal8Bit().constData());
  report.Check(told.isEmpty(), "the library says: %s", qPrintable(told));
  engine.State().PortAddress = kData;
  engine.State().MachineKind = platform::MachineFamily::kDosV;
  ports.OutB(kData, 0x5A);
  report.Check(uno.WaitLamps(0x5A, 2000), "the pins do not show 0x5A before the start");
  lampmeter::FlagTimer timer2;
  lab::DosVKeyboard keyboard;
  lampmeter::PortSelection selection(engine, timer2, ports, desktop, keyboard);
  selection.TriggerPoll();
  report.Check(!timer1.IsEnabled(), "playback started with the switch let go");
  uno.Press(true);
  const auto until = Clock::now() + std::chrono::seconds(2);
  while (!timer1.IsEnabled() && Clock::now() < until) {
    usleep(20000);
    selection.TriggerPoll();  // every 100 ms in the program; sooner here
  }
  uno.Press(false);
  report.Check(timer1.IsEnabled(), "pressing the switch did not start playback");
  std::vector<int> lamps;
  while (timer1.IsEnabled() && lamps.size() < 20) {
    engine.PlaybackTick();
    // What the tick wrote reaches the pins well within the 20 ms of a tick.
    lamps.push_back(uno.Lamps(30));
  }
  std::string seen;
  for (const int v : lamps) seen += (seen.empty() ? "" : " ") + std::to_string(v);
  report.Check(lamps == lab::kStaircase, "lamps after each tick: %s", seen.c_str());
  report.Check(desktop.shown.empty(), "message shown: %s", desktop.shown.c_str());
  report.End("lamps after each tick: " + seen);
}

// A serial port on which no board answers: a pseudo-terminal whose other end is closed. Its
// master, and its path in name; -1 once the report has failed.
int SilentPort(lab::Report& report, char (&name)[256]) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    report.Fail("openpty failed");
    return -1;
  }
  close(slave);
  return master;
}

// A port on which nothing answers: the message after the wait, with what to do.
void NoFirmata(lab::Report& report) {
  char name[256] = {};
  const int master = SilentPort(report, name);
  if (master < 0) return;
  fcntl(master, F_SETFL, O_NONBLOCK);
  UseBoard(name);
  LibraryPorts ports;
  const auto start = Clock::now();
  ports.OutB(kData, 1);
  std::printf("LAB INFO a port that answers nothing is given up after %.1f s\n",
              MsSince(start) / 1000);
  lab::Info("no firmata", told.toStdString());
  report.Check(told.startsWith(QStringLiteral("Arduino を使えません。\n")),
               "no message with the backend's Japanese line");
  report.Check(told.contains(QStringLiteral("answers no Firmata")) &&
                   told.contains(QStringLiteral(
                       "is StandardFirmata on the board? In the Arduino IDE: File → Examples → "
                       "Firmata → StandardFirmata, then Upload")),
               "the message does not say what to do");
  uint8_t bytes[64];
  const ssize_t got = read(master, bytes, sizeof bytes);
  report.Check(got == 1 && bytes[0] == 0xF9, "the backend sent more than the version query");
  close(master);
}

// A port this user may not open: root:dialout 0660 as Debian has it when run as root, which
// then tries as nobody; as a user, a port of the user's own with no rights at all.
void NoRights(lab::Report& report) {
  char name[256] = {};
  const int master = SilentPort(report, name);
  if (master < 0) return;
  if (getuid() == 0) {
    const group* dialout = getgrnam("dialout");
    const passwd* nobody = getpwnam("nobody");
    if (!dialout || !nobody || chown(name, 0, dialout->gr_gid) != 0 || chmod(name, 0660) != 0 ||
        setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
      report.Fail("cannot make %s root:dialout 0660 and drop to nobody", name);
      return;
    }
  } else if (chmod(name, 0) != 0) {
    report.Fail("cannot take the rights to %s", name);
    return;
  }
  UseBoard(name);
  LibraryPorts ports;
  ports.InpB(kStatus);
  lab::Info("no rights", told.toStdString());
  report.Check(told.contains(QStringLiteral("Permission denied")), "not refused for the rights");
  report.Check(told.contains(QStringLiteral("sudo adduser $USER dialout")),
               "the message gives no fix");
  close(master);
}

// A board that does not reset when its port opens (a Leonardo) says nothing by itself: the
// backend asks.
void NoResetAsked(const Where& where, lab::Report& report) {
  Uno uno(where.runner, where.hex, false);
  usleep(500000);  // its reports at start go to no one
  UseBoard(uno.Port());
  LibraryPorts ports;
  if (!Serves(report, ports)) return;
  ports.OutB(kData, 0x3C);
  report.Check(uno.WaitLamps(0x3C, 2000), "the pins do not show 0x3C");
}

// The board unplugged while in use (its runner gone: the port hangs up), then plugged back in under
// the same name (a link, as /dev/serial/by-id has): one message, and the last byte back on the
// pins.
void UnpluggedAndFoundAgain(const Where& where, lab::Report& report) {
  const std::string link = "/tmp/firmata-by-id-" + std::to_string(getpid());
  auto uno = std::make_unique<Uno>(where.runner, where.hex);
  std::remove(link.c_str());
  if (symlink(uno->Port().c_str(), link.c_str()) != 0) {
    report.Fail("cannot link %s", link.c_str());
    return;
  }
  UseBoard(link);
  LibraryPorts ports;
  if (!Serves(report, ports)) return;
  ports.OutB(kData, 0x11);
  report.Check(uno->WaitLamps(0x11, 2000), "the pins do not show 0x11");
  uno.reset();
  ports.OutB(kData, 0x22);
  ports.OutB(kData, 0x33);
  report.Check(told.count(QStringLiteral("Arduino を使えません。")) == 1,
               "not one message when unplugged: %s", qPrintable(told));
  report.Check(ports.InpB(kData) == 0, "a lost board reads 0 at its data port");
  uno = std::make_unique<Uno>(where.runner, where.hex);
  std::remove(link.c_str());
  if (symlink(uno->Port().c_str(), link.c_str()) != 0) {
    report.Fail("cannot link %s again", link.c_str());
    return;
  }
  // Each call moves the search on: the port opened again, the board's version, its pins set up.
  const auto start = Clock::now();
  while (ports.InpB(kData) != 0x33 && MsSince(start) < 6000) usleep(20000);
  std::printf("LAB INFO %s: found again %.1f s after it was plugged back in\n", where.label.c_str(),
              MsSince(start) / 1000);
  report.Check(uno->WaitLamps(0x33, 2000), "the last byte is not back on the pins");
  report.Check(told.count(QStringLiteral("Arduino を使えません。")) == 1, "more messages: %s",
               qPrintable(told));
  std::remove(link.c_str());
}

struct Case {
  const char* name;
  std::function<void(lab::Report&)> run;
  bool endsItself = false;
};

int RunCases(const std::vector<Case>& cases) {
  int failed = 0;
  for (const Case& one : cases) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      alarm(60);
      lab::Report report;
      report.Begin(one.name);
      one.run(report);
      if (!one.endsItself) report.End();
      std::fflush(stdout);
      _exit(report.Status());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
      std::printf("LAB FAIL %s: the case ended by signal %d\n", one.name,
                  WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 4 && std::strcmp(argv[1], "--second") == 0)
    return Second(argv[2], std::atoi(argv[3]));
  if (argc == 2 && std::strcmp(argv[1], "--ports") == 0) {
    return RunCases({{"firmata_port_answers_no_firmata", NoFirmata},
                     {"firmata_port_without_rights", NoRights}});
  }
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: lab_firmata_cases RUNNER FIRMWARE.hex LABEL | lab_firmata_cases "
                 "--ports\n");
    return 2;
  }
  const Where where{argv[1], argv[2], argv[3]};
  const std::string prefix = "firmata_" + where.label + "_";
  std::vector<std::string> names;
  for (const char* name : {"every_byte_in_order", "switch_low_and_high", "cooked_port_sent_raw",
                           "second_program_refused", "lampmeter_engine_lamps",
                           "board_without_reset_asked", "unplugged_and_found_again"}) {
    names.push_back(prefix + name);
  }
  const auto with = [&where](void (*run)(const Where&, lab::Report&)) {
    return [&where, run](lab::Report& report) { run(where, report); };
  };
  return RunCases({{names[0].c_str(), with(EveryByteInOrder)},
                   {names[1].c_str(), with(SwitchLowAndHigh)},
                   {names[2].c_str(), with(CookedPort)},
                   {names[3].c_str(), with(SecondProgramRefused)},
                   {names[4].c_str(), with(LampmeterEngine), true},
                   {names[5].c_str(), with(NoResetAsked)},
                   {names[6].c_str(), with(UnpluggedAndFoundAgain)}});
}
