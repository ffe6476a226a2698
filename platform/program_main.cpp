// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_main.h"

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/application.h"
#include "platform/desktop.h"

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

}  // namespace

int RunProgram(int argc, char** argv, const Program& program,
               const std::function<int(QtDesktop& desktop)>& run) {
  if (AnswerGuideRequest(argc, argv, program.name, program.guide)) return 0;
  AnchorToStartFolder(program.startFolderPaths);
  PrepareWindowSystem();
  QApplication app(argc, argv);
  SetUpApplication(QString::fromUtf8(program.name));
  QtDesktop desktop;
  return run(desktop);
}

int ShowAndRun(QtDesktop& desktop, QWidget& window, const std::function<void()>& afterShown) {
  desktop.SetOwner(&window);
  window.show();
  if (afterShown) afterShown();
  return QApplication::exec();
}

}  // namespace platform
