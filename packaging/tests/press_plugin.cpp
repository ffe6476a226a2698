// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt generic plugin for tests of the installed programs: loaded into an unchanged program
// through QT_QPA_GENERIC_PLUGINS, it clicks the button whose object name ORVALD_PRESS gives, once,
// as soon as a window the display server shows holds it, and says so on standard output.
#include <QAbstractButton>
#include <QApplication>
#include <QGenericPlugin>
#include <QWidget>
#include <QWindow>

#include "common/testing/test_plugin.h"

namespace {

class Presser final : public testing_support::Poller {
 public:
  Presser() : Poller(50), name_(qEnvironmentVariable("ORVALD_PRESS")) {}

 private:
  void Poll() override {
    for (QWidget* window : ShownWindows()) {
      auto* button = window->findChild<QAbstractButton*>(name_);
      if (button == nullptr || !button->isVisible()) continue;
      // Only once the display server shows the window and has answered its frames (on Wayland:
      // the compositor configured it and called back for the frame on its way): a program that
      // ends while the compositor still answers its window can trip or hang in Qt's Wayland client.
      if (!shown_.Shown(window->windowHandle())) continue;
      Stop();
      Say(QStringLiteral("pressed\t") + window->objectName() + u'\t' + name_);
      button->click();
      return;
    }
  }

  QString name_;
  testing_support::ShownWindowWatch shown_;
};

}  // namespace

class PressPlugin final : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "press_plugin.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    return testing_support::CreateIfNamed<Presser>(key, u"orvaldpress");
  }
};

#include "press_plugin.moc"
