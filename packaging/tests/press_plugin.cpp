// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt generic plugin for tests of the installed programs: loaded into an unchanged program
// through QT_QPA_GENERIC_PLUGINS, it clicks the button whose object name ORVALD_PRESS gives, once,
// as soon as a shown window holds it, and says so on standard output.
#include <QAbstractButton>
#include <QApplication>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class Presser final : public QObject {
 public:
  Presser() : name_(qEnvironmentVariable("ORVALD_PRESS")) {
    connect(&timer_, &QTimer::timeout, this, &Presser::Poll);
    timer_.start(50);
  }

 private:
  void Poll() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      auto* button = window->findChild<QAbstractButton*>(name_);
      if (button == nullptr || !button->isVisible()) continue;
      timer_.stop();
      std::printf("pressed\t%s\t%s\n", qPrintable(window->objectName()), qPrintable(name_));
      std::fflush(stdout);
      button->click();
      return;
    }
  }

  QString name_;
  QTimer timer_;
};

}  // namespace

class PressPlugin final : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "press_plugin.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    if (key.compare(u"orvaldpress", Qt::CaseInsensitive) != 0) return nullptr;
    return new Presser;
  }
};

#include "press_plugin.moc"
