// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace platform {

QPoint FitOnScreen(const QRect& outer, const QRect& screen) {
  const auto fit = [](int start, int length, int screenStart, int screenLength) {
    if (length >= screenLength || start < screenStart) return screenStart;
    const int screenEnd = screenStart + screenLength;
    return start + length > screenEnd ? screenEnd - length : start;
  };
  return {fit(outer.left(), outer.width(), screen.left(), screen.width()),
          fit(outer.top(), outer.height(), screen.top(), screen.height())};
}

namespace {

constexpr char kKeeperName[] = "orvald_keep_whole_on_screen";

// The screen a window opens on: the one under its middle, else under its corner, else the
// primary screen.
const QScreen* ScreenOf(const QRect& outer) {
  if (const QScreen* screen = QGuiApplication::screenAt(outer.center())) return screen;
  if (const QScreen* screen = QGuiApplication::screenAt(outer.topLeft())) return screen;
  return QGuiApplication::primaryScreen();
}

void Fit(QWidget& window) {
  // The outer corner is where the window was put (a top-level's pos() is its frame's corner);
  // before the window is shown its frame is not known, and the outer size is the client's.
  const QRect outer(window.pos(), window.frameGeometry().size());
  const QScreen* screen = ScreenOf(outer);
  if (!screen) return;
  const QPoint place = FitOnScreen(outer, screen->geometry());
  if (place != outer.topLeft()) window.move(place);
}

// Fits the window again as it is shown and when it is first exposed, by which time the window
// manager has given it its frame; then it lets go.
class ScreenKeeper final : public QObject {
 public:
  explicit ScreenKeeper(QWidget& window) : QObject(&window), window_(window) {
    setObjectName(QLatin1String(kKeeperName));
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Show) {
      Fit(window_);
      if (!handle_ && window_.windowHandle()) {
        handle_ = window_.windowHandle();
        handle_->installEventFilter(this);
      }
    } else if (watched == handle_ && event->type() == QEvent::Expose && handle_->isExposed()) {
      Fit(window_);
      handle_->removeEventFilter(this);
      window_.removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  QWidget& window_;
  QPointer<QWindow> handle_;
};

}  // namespace

void KeepWholeOnScreen(QWidget& window) {
  Fit(window);
  if (!window.findChild<ScreenKeeper*>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly))
    new ScreenKeeper(window);
}

}  // namespace platform
