// keeper: keeps its window position, a colour and a text in Keeper.ini beside the program.
#include <QApplication>

#include "keeper/keeper_window.h"
#include "platform/application.h"
#include "platform/desktop.h"

int main(int argc, char** argv) {
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  platform::SetUpApplication(QStringLiteral("keeper"));

  platform::QtDesktop desktop;
  keeper::FrmKeeper window(desktop);
  desktop.SetOwner(&window);
  window.show();
  return app.exec();
}
