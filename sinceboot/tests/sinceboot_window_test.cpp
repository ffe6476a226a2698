// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinceboot/sinceboot_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "common/testing/fake_platform.h"
#include "common/testing/row_name.h"
#include "common/testing/window_checks.h"
#include "platform/application.h"

namespace sinceboot {
namespace {

using platform::Px;

// The expected places repeat the button table of the window, converted with Px, so a change of
// layout has to be made in both.
TEST(SincebootWindow, ControlsAsCreated) {
  FakeDesktop desktop;
  FakeTickClock clock;
  SincebootWindow window(desktop, clock);
  testing_support::ExpectFixedCyanWindow(window, QStringLiteral("SINCEBOOT"),
                                         QStringLiteral("GetTickCount"), QSize(Px(3450), Px(450)),
                                         false);
  EXPECT_EQ(window.Command1(0)->text(), QStringLiteral("Windowsを起動してから何秒?"));
  EXPECT_EQ(window.Command1(1)->text(), QStringLiteral("END"));
  EXPECT_EQ(window.Command1(0)->geometry(), QRect(Px(60), Px(60), Px(2715), Px(345)));
  EXPECT_EQ(window.Command1(1)->geometry(), QRect(Px(2820), Px(60), Px(495), Px(345)));
  EXPECT_EQ(window.Command1(0)->font(), platform::UiFont(9.75));
  EXPECT_EQ(window.Command1(1)->font(), platform::UiFont(9.75));
}

TEST(SincebootWindow, EnterRightAfterStartShowsTheMessage) {
  FakeDesktop desktop;
  FakeTickClock clock({1500});
  SincebootWindow window(desktop, clock);
  window.show();
  // Without an active window QApplication::focusWidget() is null and the key presses below would
  // have no target, hence the wait and the assertion before the first key.
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_EQ(QApplication::focusWidget(), window.Command1(0));
  // Return reaches the handler only because the constructor made this button the default and gave
  // it the focus; the reading of 1500 then appears as 1.5.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(desktop.Texts().size(), 1u);
  EXPECT_EQ(desktop.Texts()[0], QStringLiteral("Windowsを起動してから1.5 秒経過しています。"));

  // Checks the order set with setTabOrder: one Tab leads from the report button to END.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window.Command1(1));
  // click() emits its signal before it returns, so the result can be checked on the next line.
  window.Command1(1)->click();
  EXPECT_TRUE(desktop.Ended());
}

using SincebootRow = testing_support::AccessibleRow<SincebootWindow>;

// A named class of its own gives TEST_P and the instantiation below a suite bound to this window
// type.
class SincebootAccessible : public testing_support::AccessibleTest<SincebootWindow> {};

TEST_P(SincebootAccessible, ControlTellsItsNameRoleAndValue) {
  FakeDesktop desktop;
  FakeTickClock clock;
  SincebootWindow window(desktop, clock);
  testing_support::ExpectAccessible(window, GetParam());
}

// Each row holds a function that picks the object to check, not a pointer, because the rows exist
// before any window does; the test builds a new window for each row and passes it in. A button's
// expected name is its caption, so a caption changed in the window's table must change here too.
INSTANTIATE_TEST_SUITE_P(
    Controls, SincebootAccessible,
    testing::Values(SincebootRow{"Window", [](SincebootWindow& w) -> QObject* { return &w; },
                                 u"GetTickCount", QAccessible::Window, nullptr},
                    SincebootRow{"Command1_0",
                                 [](SincebootWindow& w) -> QObject* { return w.Command1(0); },
                                 u"Windowsを起動してから何秒?", QAccessible::Button, nullptr},
                    SincebootRow{"Command1_1",
                                 [](SincebootWindow& w) -> QObject* { return w.Command1(1); },
                                 u"END", QAccessible::Button, nullptr}),
    testing_support::RowName{});

// Screen readers get the captions in Japanese, so the English description from the button table is
// checked separately.
TEST(SincebootWindow, ButtonsTellWhatTheyDoInEnglish) {
  FakeDesktop desktop;
  FakeTickClock clock;
  SincebootWindow window(desktop, clock);
  testing_support::ExpectButtonsDescribedInEnglish(window);
}

// Text on the window's fixed cyan stays dark under a dark theme; the system-coloured controls
// follow the theme.
TEST(SincebootWindow, TextsStayReadableUnderADarkTheme) {
  FakeDesktop desktop;
  FakeTickClock clock;
  {
    // The palette object comes first so that the window is built while it exists, and is destroyed
    // after the window. The block ends both before the second window is created.
    testing_support::DarkPalette dark;
    SincebootWindow window(desktop, clock);
    testing_support::ExpectReadable(window, &window);
  }
  // This second window covers the other case: it already exists when the palette changes, so
  // colours chosen only at construction would not be enough.
  SincebootWindow window(desktop, clock);
  testing_support::ExpectReadableAsThePaletteSwitches(window, &window);
}

}  // namespace
}  // namespace sinceboot
