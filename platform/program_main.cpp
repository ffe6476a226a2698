// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_main.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/raised_rights.h"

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
void KeepOnlySafeSettings(const char* program) {
  if (!RaisedRights()) return;
  const std::vector<std::string> removed = KeepOnlySettingsForRaisedRights();
  std::string names;
  for (const std::string& name : removed) names += (names.empty() ? "" : ", ") + name;
  fprintf(stderr,
          "%s runs with raised rights (setuid, setgid or file capabilities), so it takes no file "
          "or library to load and no path to write from the environment: Ravelio.DLL only from "
          "beside the program, HOME and XDG_RUNTIME_DIR from the system, and the variables "
          "listed in the user's guide; ignored here: %s.\n",
          program, names.empty() ? "none" : names.c_str());
}

}  // namespace

int RunProgram(int argc, char** argv, const Program& program,
               const std::function<int(QtDesktop& desktop)>& run) {
  if (AnswerGuideRequest(argc, argv, program.name, program.guide)) return 0;
  KeepOnlySafeSettings(program.name);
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
