// lampmeter: plays a sound file's loudness back as a meter needle and a bar of lamps on a
// printer port.
#include <QApplication>

#include "common/portio.h"
#include "common/ports.h"
#include "lampmeter/meter_window.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"

namespace {

// Message boxes over the window that is in front, the file chooser while it is open: a box that
// belongs to it comes up with the keyboard focus, so Enter answers it.
class FrontWindowDesktop final : public platform::Desktop {
 public:
  void Inform(const QString& text, Icon icon) override {
    Front();
    inner_.Inform(text, icon);
  }
  bool Ask(const QString& text) override {
    Front();
    return inner_.Ask(text);
  }
  QString ProgramFolder() const override { return inner_.ProgramFolder(); }
  void PumpEvents() override { inner_.PumpEvents(); }
  void EndProgram() override { inner_.EndProgram(); }

 private:
  void Front() {
    QWidget* front = QApplication::activeModalWidget();
    if (!front) front = QApplication::activeWindow();
    inner_.SetOwner(front);
  }
  platform::QtDesktop inner_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  platform::SetUpApplication(QStringLiteral("lampmeter"));

  FrontWindowDesktop desktop;
  SetPortLibraryNotice([&desktop](const QString& text) {
    desktop.Inform(text, platform::Desktop::Icon::Exclamation);
  });
  LibraryPorts ports;
  platform::SystemKeyboard keyboard;
  lampmeter::MeterWindow window(ports, desktop, keyboard);
  window.show();
  return app.exec();
}
