// caseflip: converts the case of a text with the system's byte-wise case routines.
#include <QApplication>

#include "caseflip/caseflip_window.h"
#include "platform/application.h"
#include "platform/desktop.h"

int main(int argc, char** argv) {
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  platform::SetUpApplication(QStringLiteral("caseflip"));
  platform::QtDesktop desktop;
  caseflip::CaseflipWindow window(desktop);
  desktop.SetOwner(&window);
  window.show();
  return app.exec();
}
