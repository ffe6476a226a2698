// lampmeter: plays a sound file's loudness back as a meter needle and a bar of lamps on a
// printer port.
#include <QApplication>

#include "common/portio.h"
#include "common/ports.h"
#include "lampmeter/meter_window.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"

int main(int argc, char** argv) {
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  platform::SetUpApplication(QStringLiteral("lampmeter"));

  platform::QtDesktop desktop;
  // The first port call comes inside the loader or a timer's handler; the message waits until
  // that handler has ended, so that no other event runs in the middle of it.
  SetPortLibraryNotice(PortNoticeAfterTheHandler(desktop));
  LibraryPorts ports;
  platform::SystemKeyboard keyboard;
  lampmeter::MeterWindow window(ports, desktop, keyboard);
  window.show();
  return app.exec();
}
