// SPDX-License-Identifier: GPL-3.0-or-later
// What the suite's test plugins share: Qt generic plugins that tests load into an unchanged program
// through QT_QPA_GENERIC_PLUGINS, which look at the program's windows at a steady pace and say
// what they see on standard output.
#pragma once

#include <QApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace testing_support {

// Calls Poll every intervalMs from the program's event loop until Stop.
class Poller : public QObject {
 public:
  explicit Poller(int intervalMs) {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(intervalMs);
  }

 protected:
  virtual void Poll() = 0;
  void Stop() { timer_.stop(); }

  // The program's top-level windows that are shown now.
  static QList<QWidget*> ShownWindows() {
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible()) shown.append(window);
    }
    return shown;
  }

  // One line on standard output, at once (the test reads it while the program runs).
  static void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
  }

 private:
  QTimer timer_;
};

// What a plugin's create() returns: a new Made when key names the plugin (any case), else nothing.
template <typename Made>
QObject* CreateIfNamed(const QString& key, QStringView name) {
  return key.compare(name, Qt::CaseInsensitive) == 0 ? new Made : nullptr;
}

}  // namespace testing_support
