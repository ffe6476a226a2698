// Checks that the windows' tests share: what assistive software is told about a control, and
// whether a text stays readable under another palette.
#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace testing_support {

// What a screen reader is told about one control of a window: its name, role and value.
template <typename Window>
struct AccessibleRow {
  const char* name;
  QObject* (*control)(Window&);
  const char16_t* accessibleName;
  QAccessible::Role role;
  const char16_t* value;  // nullptr where the control has none
};

template <typename Window>
void PrintTo(const AccessibleRow<Window>& row, std::ostream* os) {
  *os << row.name;
}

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
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
           0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme for the life of the object: light text on dark backgrounds.
class DarkPalette {
 public:
  DarkPalette() : saved_(QApplication::palette()) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    dark.setColor(QPalette::Button, QColor(48, 48, 48));
    dark.setColor(QPalette::ButtonText, QColor(225, 225, 225));
    QApplication::setPalette(dark);
  }
  ~DarkPalette() { QApplication::setPalette(saved_); }
  DarkPalette(const DarkPalette&) = delete;
  DarkPalette& operator=(const DarkPalette&) = delete;

 private:
  QPalette saved_;
};

}  // namespace testing_support
