// SPDX-License-Identifier: GPL-3.0-or-later
// Checks that the windows' tests share: what assistive software is told about a control, and
// whether a text stays readable under another palette.
#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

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

// The contrast ratio of two colours as the web's accessibility guidelines reckon it: 1 for equal
// colours, 21 for black on white; 4.5 is the least they ask of body text.
inline double ContrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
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

// Every label, button, text box and menu bar of the window draws its text with a contrast of at
// least 4.5 against what lies behind it; so does whatever is drawn in the text colour of
// `fixedBackground`, a widget that paints a fixed colour.
inline void ExpectReadable(const QWidget& window, const QWidget* fixedBackground = nullptr) {
  if (fixedBackground) {
    const QPalette& palette = fixedBackground->palette();
    EXPECT_GE(ContrastRatio(palette.color(QPalette::WindowText), palette.color(QPalette::Window)),
              4.5)
        << "text on " << fixedBackground->objectName().toStdString();
  }
  for (const QWidget* w : window.findChildren<const QWidget*>()) {
    QColor text;
    QColor back;
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QMenuBar*>(w)) {
      text = w->palette().color(QPalette::WindowText);
      back = BackgroundBehind(*w, QPalette::Window);
    } else if (qobject_cast<const QPushButton*>(w)) {
      text = w->palette().color(QPalette::ButtonText);
      back = BackgroundBehind(*w, QPalette::Button);
    } else if (qobject_cast<const QLineEdit*>(w)) {
      text = w->palette().color(QPalette::Text);
      back = BackgroundBehind(*w, QPalette::Base);
    } else {
      continue;
    }
    EXPECT_GE(ContrastRatio(text, back), 4.5)
        << w->objectName().toStdString() << ": " << text.name().toStdString() << " on "
        << back.name().toStdString();
  }
}

// A dark desktop theme for the life of the object: light text on dark backgrounds.
class DarkPalette {
 public:
  DarkPalette() : saved_(QApplication::palette()) {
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
    QApplication::setPalette(dark);
  }
  ~DarkPalette() { QApplication::setPalette(saved_); }
  DarkPalette(const DarkPalette&) = delete;
  DarkPalette& operator=(const DarkPalette&) = delete;

 private:
  QPalette saved_;
};

}  // namespace testing_support
