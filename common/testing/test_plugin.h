// SPDX-License-Identifier: GPL-3.0-or-later
// What the suite's test plugins share: Qt generic plugins that tests load into an unchanged program
// through QT_QPA_GENERIC_PLUGINS, which look at the program's windows at a steady pace and say
// what they see on standard output.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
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

// Tells when the display server has shown a window and has answered its frames: exposed, then an
// update request handed out. On Wayland Qt hands one out only once the callback of the frame on its
// way came back; a window closed while that callback was still in flight could make Qt 6.4's frame
// thread trip (wl_proxy_unref's assertion) as the window's surface went away.
class ShownWindowWatch : public QObject {
 public:
  // True once window is shown and no frame of it is on its way; asks for the update at the first
  // call that finds it exposed.
  bool Shown(QWindow* window) {
    if (window == nullptr || !window->isExposed()) return false;
    if (window != window_) {
      if (window_) window_->removeEventFilter(this);
      window_ = window;
      answered_ = false;
      window->installEventFilter(this);
      window->requestUpdate();
    }
    return answered_;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::UpdateRequest) answered_ = true;
    return false;
  }

 private:
  QPointer<QWindow> window_;
  bool answered_ = false;
};

// What a plugin's create() returns: a new Made when key names the plugin (any case), else nothing.
template <typename Made>
QObject* CreateIfNamed(const QString& key, QStringView name) {
  return key.compare(name, Qt::CaseInsensitive) == 0 ? new Made : nullptr;
}

}  // namespace testing_support
