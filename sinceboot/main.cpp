// sinceboot: tells how many seconds have passed since the system started.
#include <QApplication>

#include "platform/application.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "sinceboot/sinceboot_window.h"

int main(int argc, char** argv) {
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  platform::SetUpApplication(QStringLiteral("sinceboot"));
  platform::QtDesktop desktop;
  platform::SystemTickClock clock;
  sinceboot::SincebootWindow window(desktop, clock);
  desktop.SetOwner(&window);
  window.show();
  return app.exec();
}
