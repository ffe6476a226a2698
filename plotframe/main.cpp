// plotframe: a drawing surface with a coordinate system set by the user, and a chirp plotted in it.
#include <QApplication>

#include "platform/application.h"
#include "platform/desktop.h"
#include "plotframe/plotframe_window.h"

int main(int argc, char** argv) {
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  platform::SetUpApplication(QStringLiteral("plotframe"));
  platform::QtDesktop desktop;
  plotframe::ScaleDemoWindow window(desktop);
  desktop.SetOwner(&window);
  window.show();
  return app.exec();
}
