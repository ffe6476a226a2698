// SPDX-License-Identifier: GPL-3.0-or-later
// Checks that the windows' tests share: what assistive software is told about a control, and
// whether a text stays readable under another palette.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/contrast.h"

namespace testing_support {

// What a fixed window of the suite shows as it is made: its object name and title, its size, which
// the user cannot change, a maximise button only where it has one, and a client that fills it in
// the fixed cyan.
inline void ExpectFixedCyanWindow(QWidget& window, const QString& objectName, const QString& title,
                                  QSize size, bool maximiseButton) {
  EXPECT_EQ(window.objectName(), objectName);
  EXPECT_EQ(window.windowTitle(), title);
  EXPECT_EQ(window.size(), size);
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_EQ(static_cast<bool>(window.windowFlags() & Qt::WindowMaximizeButtonHint), maximiseButton);
  EXPECT_EQ(window.grab().toImage().pixelColor(0, 0), QColor(128, 255, 255));
}

// What a screen reader is told about one control of a window: its name, role and value.
template <typename Window>
struct AccessibleRow {
  const char* name;
  QObject* (*control)(Window&);
  const char16_t* accessibleName;
  QAccessible::Role role;
  const char16_t* value;  // nullptr where the control has none
};

// A table test of a window's controls, one AccessibleRow a case.
template <typename Window>
using AccessibleTest = testing::TestWithParam<AccessibleRow<Window>>;

template <typename Window>
void ExpectAccessible(Window& window, const AccessibleRow<Window>& row) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row.control(window));
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf16(row.accessibleName));
  EXPECT_EQ(accessible->role(), row.role);
  if (row.value) {
    EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromUtf16(row.value));
  }
}

// What assistive software is told while one lives: the events of every object, in order. Qt
// tells them only while a screen reader listens, which Active() waits for: on X with the
// accessibility bus (common/testing/on_an_accessibility_bus.sh), never on the offscreen platform.
class AccessibleEventLog {
 public:
  struct Event {
    QObject* object;
    QAccessible::Event type;
    int child;
  };
  AccessibleEventLog() {
    Events().clear();
    previous_ = QAccessible::installUpdateHandler(&Record);
  }
  ~AccessibleEventLog() { QAccessible::installUpdateHandler(previous_); }

  // Whether Qt tells anything here; on X it waits up to 5 s for the bus to say a reader listens.
  static bool Active() {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    for (int i = 0; i < 500 && !QAccessible::isActive(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(10);
    }
    return QAccessible::isActive();
  }
  AccessibleEventLog(const AccessibleEventLog&) = delete;
  AccessibleEventLog& operator=(const AccessibleEventLog&) = delete;

  // How many events of the type came from the object.
  int Count(const QObject* object, QAccessible::Event type) const {
    return static_cast<int>(std::count_if(Events().begin(), Events().end(), [&](const Event& e) {
      return e.object == object && e.type == type;
    }));
  }
  void Clear() { Events().clear(); }
  // The interface the last event of the type was told of (the child's where it names one), the
  // one a screen reader took last; nullptr when none came.
  QAccessibleInterface* LastTold(QAccessible::Event type) const {
    for (auto e = Events().rbegin(); e != Events().rend(); ++e) {
      if (e->type != type) continue;
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(e->object);
      return iface && e->child >= 0 ? iface->child(e->child) : iface;
    }
    return nullptr;
  }

 private:
  static std::vector<Event>& Events() {
    static std::vector<Event> events;
    return events;
  }
  static void Record(QAccessibleEvent* event) {
    Events().push_back({event->object(), event->type(), event->child()});
  }
  QAccessible::UpdateHandler previous_ = nullptr;
};

// Every push button of the window tells a screen reader in English what it does, as the other
// controls do.
inline void ExpectButtonsDescribedInEnglish(const QWidget& window) {
  const auto buttons = window.findChildren<QPushButton*>();
  EXPECT_FALSE(buttons.isEmpty());
  for (QPushButton* button : buttons) {
    const QString description =
        QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description);
    EXPECT_FALSE(description.isEmpty()) << button->text().toStdString();
    EXPECT_TRUE(std::all_of(description.begin(), description.end(), [](QChar c) {
      return c.unicode() < 0x80;
    })) << description.toStdString();
  }
}

// The colour a widget's text is drawn on: its own background when it paints one, else that of
// the nearest parent that does.
inline QColor BackgroundBehind(const QWidget& widget, QPalette::ColorRole role) {
  for (const QWidget* w = &widget; w; w = w->parentWidget()) {
    if (w == &widget && role != QPalette::Window) return w->palette().color(role);
    if (w->autoFillBackground() || w->isWindow()) return w->palette().color(QPalette::Window);
  }
  return widget.palette().color(role);
}

// Every label, button, text box, list, drop-down list and menu bar of the window draws its text
// with a contrast of at least 4.5 against what lies behind it; so does whatever is drawn in the
// text colour of `fixedBackground`, a widget that paints a fixed colour.
inline void ExpectReadable(const QWidget& window, const QWidget* fixedBackground = nullptr) {
  if (fixedBackground) {
    const QPalette& palette = fixedBackground->palette();
    EXPECT_GE(platform::ContrastRatio(palette.color(QPalette::WindowText),
                                      palette.color(QPalette::Window)),
              4.5)
        << "text on " << fixedBackground->objectName().toStdString();
  }
  for (const QWidget* w : window.findChildren<const QWidget*>()) {
    // A style sheet's colours are its own and fixed; the palette does not tell them.
    if (!w->styleSheet().isEmpty()) continue;
    QColor text;
    QColor back;
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QMenuBar*>(w)) {
      text = w->palette().color(QPalette::WindowText);
      back = BackgroundBehind(*w, QPalette::Window);
    } else if (qobject_cast<const QPushButton*>(w)) {
      text = w->palette().color(QPalette::ButtonText);
      back = BackgroundBehind(*w, QPalette::Button);
    } else if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractItemView*>(w)) {
      text = w->palette().color(QPalette::Text);
      back = BackgroundBehind(*w, QPalette::Base);
    } else if (qobject_cast<const QComboBox*>(w)) {
      text = w->palette().color(QPalette::ButtonText);
      back = BackgroundBehind(*w, QPalette::Button);
    } else {
      continue;
    }
    EXPECT_GE(platform::ContrastRatio(text, back), 4.5)
        << w->objectName().toStdString() << ": " << text.name().toStdString() << " on "
        << back.name().toStdString();
  }
}

// Moving the keyboard focus from `away` to `control` shows a mark around `control` and changes
// nothing else of the window's picture but `away`'s own focus; moving it back leaves the window
// exactly as it was. The window must be shown and active.
inline void ExpectFocusMark(QWidget& window, QWidget& away, QWidget& control) {
  const auto picture = [&window](QWidget& focus) {
    focus.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(focus.hasFocus()) << focus.objectName().toStdString();
    return window.grab().toImage();
  };
  const QImage before = picture(away);
  const QImage marked = picture(control);
  ASSERT_EQ(before.size(), marked.size());
  const double ratio = before.devicePixelRatio();
  const auto inWindow = [&](const QWidget& w, int margin) {
    const QRect logical(w.mapTo(&window, QPoint(0, 0)), w.size());
    const QRect wider = logical.adjusted(-margin, -margin, margin, margin);
    return QRectF(QPointF(wider.topLeft()) * ratio, QSizeF(wider.size()) * ratio).toAlignedRect();
  };
  const QRect awayArea = inWindow(away, 1);
  const QRect markArea = inWindow(control, 4);
  QRect changed;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      if (before.pixel(x, y) == marked.pixel(x, y) || awayArea.contains(x, y)) continue;
      changed |= QRect(x, y, 1, 1);
    }
  }
  EXPECT_FALSE(changed.isNull()) << control.objectName().toStdString() << " shows no focus";
  EXPECT_TRUE(markArea.contains(changed))
      << control.objectName().toStdString() << ": the picture changed at " << changed.x() << ","
      << changed.y() << " " << changed.width() << "x" << changed.height();
  EXPECT_EQ(picture(away), before) << "the mark stays after the focus left";
}

// A dark desktop theme for the life of the object: light text on dark backgrounds.
class DarkPalette {
 public:
  DarkPalette() : saved_(QApplication::palette()) { QApplication::setPalette(Colours()); }
  ~DarkPalette() { QApplication::setPalette(saved_); }
  DarkPalette(const DarkPalette&) = delete;
  DarkPalette& operator=(const DarkPalette&) = delete;

  static QPalette Colours() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::AlternateBase, QColor(32, 32, 36));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    dark.setColor(QPalette::BrightText, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(48, 48, 48));
    dark.setColor(QPalette::ButtonText, QColor(225, 225, 225));
    // The shades of sunken and raised frames.
    dark.setColor(QPalette::Light, QColor(70, 70, 74));
    dark.setColor(QPalette::Midlight, QColor(56, 56, 60));
    dark.setColor(QPalette::Mid, QColor(40, 40, 44));
    dark.setColor(QPalette::Dark, QColor(20, 20, 22));
    dark.setColor(QPalette::Shadow, QColor(0, 0, 0));
    return dark;
  }

 private:
  QPalette saved_;
};

// The window's texts stay readable while it is open and the palette changes under it: the
// desktop's theme turns dark and back, and then the window's own palette does. Controls that
// took their colours once, as the window was built, fail here.
inline void ExpectReadableAsThePaletteSwitches(QWidget& window,
                                               const QWidget* fixedBackground = nullptr) {
  {
    SCOPED_TRACE("as opened");
    ExpectReadable(window, fixedBackground);
  }
  {
    const DarkPalette dark;
    // The application's palette reaches the windows through posted events.
    QCoreApplication::processEvents();
    SCOPED_TRACE("the theme turned dark");
    ExpectReadable(window, fixedBackground);
  }
  QCoreApplication::processEvents();
  {
    SCOPED_TRACE("the theme back to light");
    ExpectReadable(window, fixedBackground);
  }
  const QPalette own = window.palette();
  window.setPalette(DarkPalette::Colours());
  {
    SCOPED_TRACE("the window's palette turned dark");
    ExpectReadable(window, fixedBackground);
  }
  window.setPalette(own);
  {
    SCOPED_TRACE("the window's palette back");
    ExpectReadable(window, fixedBackground);
  }
}

}  // namespace testing_support
