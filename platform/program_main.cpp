// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_main.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/raised_rights.h"
#include "platform/rights_at_start.h"

namespace platform {
namespace {

void AnchorToStartFolder(const char* name, const std::string& start) {
  const char* value = getenv(name);
  if (!value || !*value || value[0] == '/') return;
  setenv(name, (start + "/" + value).c_str(), 1);
}

// Done first, while the current folder is still the one the program was started in.
void AnchorToStartFolder(std::span<const char* const> names) {
  if (names.empty()) return;
  char start[4096];
  if (!getcwd(start, sizeof start)) return;
  for (const char* name : names) AnchorToStartFolder(name, start);
}

// A program with raised rights (a capability granted to a copy, say) would otherwise let whoever
// starts it choose the code it runs with them: Qt's plugins, another port library.
void KeepOnlySafeSettings(const char* program, const RightsAtStart& rights) {
  if (!RaisedRights()) return;
  const std::vector<std::string> removed = KeepOnlySettingsForRaisedRights();
  std::string names;
  for (const std::string& name : removed) names += (names.empty() ? "" : ", ") + name;
  std::string started = "the kernel's secure mode";
  if (rights.gaveUp) {
    started = "a file capability, given up at start";
    if (!rights.portsTaken.empty())
      started += " once it had taken the I/O ports " + rights.portsTaken;
  }
  fprintf(stderr,
          "%s runs with raised rights (%s), so it takes no file or library to load and no path "
          "to write from the environment: Ravelio.DLL only from beside the program, HOME and "
          "XDG_RUNTIME_DIR from the system, and the variables listed in the user's guide; "
          "ignored here: %s.\n",
          program, started.c_str(), names.empty() ? "none" : names.c_str());
  // After the cut, which removed any value the caller gave.
  if (rights.gaveUp) setenv(kPortsTakenAtStart, rights.portsTaken.c_str(), 1);
}

// The write end of the pipe that carries a signal into the event loop.
int endSignalPipe = -1;

// How long a program whose events have stopped may take to end after the signal before the
// kernel ends it, as the signal alone did before.
constexpr unsigned kSecondsToEnd = 5;

void OnEndSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe has a signal waiting already.
  [[maybe_unused]] const ssize_t written = write(endSignalPipe, &number, 1);
  alarm(kSecondsToEnd);
  errno = saved;
}

// SIGINT, SIGTERM and SIGHUP end the program as its END button does: the event loops quit, the
// windows and the port library close through their destructors (a USB board gets its serial
// ports back), and the program ends with status 0. A second signal ends it at once, and so does
// SIGALRM a program still there kSecondsToEnd later (its events stuck). A signal that was
// ignored when the program started (nohup) stays ignored.
void EndCleanlyOnSignals() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    perror("the pipe for SIGINT, SIGTERM and SIGHUP");
    return;
  }
  endSignalPipe = ends[1];
  auto* notifier =
      new QSocketNotifier(ends[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [readEnd = ends[0]] {
    unsigned char number = 0;
    while (read(readEnd, &number, 1) == 1) {
    }
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  signal(SIGALRM, SIG_DFL);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

// Qt 6.4's Wayland client can hang as the application closes its connection: it stops its two
// event threads one after the other, the first may leave unfinished a read the main thread had
// prepared for it, and the second, woken by what the compositor still sends, then waits in
// wl_display_read_events for that read for ever. A round trip on the main thread once the windows
// are gone cannot end before every prepared read is done (each reader waits for the others), and
// it takes in the compositor's answers to the windows' end. Qt 6.4 offers no public call for it
// (QGuiApplication::sync does no round trip on Wayland), so the client library's own is looked
// up; a Qt without these names goes without.
void RoundTripOnWayland() {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  void* gui = dlopen("libQt6Gui.so.6", RTLD_NOW | RTLD_NOLOAD);
  void* client = dlopen("libQt6WaylandClient.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (gui != nullptr && client != nullptr) {
    auto* const* integration = reinterpret_cast<void* const*>(
        dlsym(gui, "_ZN22QGuiApplicationPrivate20platform_integrationE"));
    // QWaylandIntegration::display() const and QWaylandDisplay::forceRoundTrip().
    using DisplayOf = void* (*)(const void*);
    using RoundTrip = void (*)(void*);
    const auto displayOf = reinterpret_cast<DisplayOf>(
        dlsym(client, "_ZNK15QtWaylandClient19QWaylandIntegration7displayEv"));
    const auto roundTrip = reinterpret_cast<RoundTrip>(
        dlsym(client, "_ZN15QtWaylandClient15QWaylandDisplay14forceRoundTripEv"));
    void* display = integration != nullptr && *integration != nullptr && displayOf != nullptr
                        ? displayOf(*integration)
                        : nullptr;
    if (display != nullptr && roundTrip != nullptr) roundTrip(display);
  }
  if (client != nullptr) dlclose(client);
  if (gui != nullptr) dlclose(gui);
}

}  // namespace

int RunProgram(int argc, char** argv, const Program& program,
               const std::function<int(QtDesktop& desktop)>& run) {
  // Before anything else runs: no library or plugin may run with a right the copy holds.
  const RightsAtStart rights = UseRightsAtStart(program.name, program.ioPorts);
  if (rights.refused) return 1;
  if (AnswerGuideRequest(argc, argv, program.name, program.guide)) return 0;
  KeepOnlySafeSettings(program.name, rights);
  AnchorToStartFolder(program.startFolderPaths);
  PrepareWindowSystem();
  QApplication app(argc, argv);
  SetUpApplication(QString::fromUtf8(program.name));
  EndCleanlyOnSignals();
  QtDesktop desktop;
  const int status = run(desktop);
  RoundTripOnWayland();
  return status;
}

int ShowAndRun(QtDesktop& desktop, QWidget& window, const std::function<void()>& afterShown) {
  desktop.SetOwner(&window);
  window.show();
  if (afterShown) afterShown();
  return QApplication::exec();
}

}  // namespace platform
