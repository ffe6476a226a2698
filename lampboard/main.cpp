// lampboard: lamps and switches for one printer port of the simulated I/O space.
#include <QApplication>

#include "lampboard/lampboard_window.h"
#include "lampboard/io_space.h"
#include "lampboard/lampboard_logic.h"
#include "platform/application.h"
#include "platform/desktop.h"

int main(int argc, char** argv) {
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  platform::SetUpApplication(QStringLiteral("lampboard"));

  QString error;
  std::unique_ptr<lampboard::IoSpace> space = lampboard::OpenSharedIoSpace(error);
  lampboard::LampBoard board(space.get(), lampboard::DefaultSettingsPath(), error);
  platform::QtDesktop desktop;
  lampboard::BoardWindow window(board, desktop);
  desktop.SetOwner(&window);
  window.show();
  window.Start();
  return app.exec();
}
