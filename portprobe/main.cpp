// portprobe: reads or writes one byte at a chosen I/O address 10000 times and shows the time of
// one access.
#include <QApplication>

#include "common/ports.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "portprobe/portprobe_window.h"

int main(int argc, char** argv) {
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  platform::SetUpApplication(QStringLiteral("portprobe"));

  LibraryPorts ports;
  platform::QtDesktop desktop;
  platform::SystemTickClock clock;
  portprobe::DIODemo window(ports, desktop, clock);
  desktop.SetOwner(&window);
  SetPortLibraryNotice(portprobe::PortNoticeAfterTheAction(desktop));
  window.show();
  return app.exec();
}
