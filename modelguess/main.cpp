// modelguess: tells in one message box which machine family it runs on, then ends.
#include <QApplication>

#include "modelguess/machine_family.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"

int main(int argc, char** argv) {
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  platform::SetUpApplication(QStringLiteral("modelguess"));
  platform::SystemKeyboard keyboard;
  platform::QtDesktop desktop;
  ReportMachineFamily(keyboard, desktop);
  return 0;
}
