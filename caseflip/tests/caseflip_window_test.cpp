// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseflip/caseflip_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/testing/fake_platform.h"
#include "common/testing/row_name.h"
#include "common/testing/window_checks.h"
#include "platform/application.h"

namespace caseflip {
namespace {

using platform::Px;

// Positions and sizes are expected through Px from the same numbers the constructor places with,
// so a change there must be made here too.
TEST(CaseflipWindow, ControlsAsCreated) {
  // Declared before the window, whose logic keeps a reference to it, so that it is destroyed after
  // the window.
  FakeDesktop desktop;
  CaseflipWindow window(desktop);
  testing_support::ExpectFixedCyanWindow(window, QStringLiteral("CASEFLIP"),
                                         QStringLiteral("文字の大小変換"), QSize(Px(2910), Px(960)),
                                         false);

  EXPECT_EQ(window.Text1()->text(), QStringLiteral("Text1"));
  EXPECT_EQ(window.Text1()->geometry(), QRect(Px(60), Px(60), Px(2775), Px(315)));
  EXPECT_EQ(window.Command1(1)->text(), QStringLiteral("大 →小"));
  EXPECT_EQ(window.Command1(2)->text(), QStringLiteral("小 → 大"));
  EXPECT_EQ(window.Command1(0)->text(), QStringLiteral("終了"));
  EXPECT_EQ(window.Command1(1)->geometry(), QRect(Px(90), Px(450), Px(945), Px(375)));
  EXPECT_EQ(window.Command1(2)->geometry(), QRect(Px(1080), Px(450), Px(945), Px(375)));
  EXPECT_EQ(window.Command1(0)->geometry(), QRect(Px(2070), Px(450), Px(765), Px(375)));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(window.Command1(i)->font(), platform::UiFont(9.75));
    EXPECT_EQ(window.Command1(i)->palette().color(QPalette::Button),
              platform::ColorFromValue(0x80000005));
  }
  EXPECT_EQ(window.Text1()->font(), platform::UiFont(9.75));
}

TEST(CaseflipWindow, FocusStartsInTextAndTabsThroughButtonsByIndex) {
  FakeDesktop desktop;
  CaseflipWindow window(desktop);
  window.show();
  QApplication::setActiveWindow(&window);
  // Without an active window focusWidget() gives null, so the test stops here when activation does
  // not come in time.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(QApplication::focusWidget(), window.Text1());
  // Four presses make a full round: the buttons by index, then from the last of them back to the
  // text box.
  const QWidget* expected[] = {window.Command1(0), window.Command1(1), window.Command1(2),
                               window.Text1()};
  for (const QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
  }
}

TEST(CaseflipWindow, ButtonsReplaceTheTextOrEndTheProgram) {
  FakeDesktop desktop;
  CaseflipWindow window(desktop);
  // ヂ is 83 61 and ア is 83 41 in CP932, so a routine that took the second byte for a letter would
  // turn ヂ into ア on the way up and ア into ヂ on the way down.
  window.Text1()->setText(QStringLiteral(u"ヂaア表b"));
  window.Command1(2)->click();
  EXPECT_EQ(window.Text1()->text(), QStringLiteral(u"ヂAア表B"));
  window.Command1(1)->click();
  EXPECT_EQ(window.Text1()->text(), QStringLiteral(u"ヂaア表b"));
  // Asked after both conversions and before the click on button 0, so the end reported below can
  // come only from that click.
  EXPECT_FALSE(desktop.Ended());
  window.Command1(0)->click();
  EXPECT_TRUE(desktop.Ended());
}

using CaseflipRow = testing_support::AccessibleRow<CaseflipWindow>;

// TEST_P and INSTANTIATE_TEST_SUITE_P find each other by this class name, so the fixture needs a
// name of its own though it adds nothing.
class CaseflipAccessible : public testing_support::AccessibleTest<CaseflipWindow> {};

TEST_P(CaseflipAccessible, ControlTellsItsNameRoleAndValue) {
  FakeDesktop desktop;
  CaseflipWindow window(desktop);
  testing_support::ExpectAccessible(window, GetParam());
}

// Each row reaches its object through a function, because the rows are made before the test body
// builds a window. The text box is expected under the accessible name the constructor sets, and
// the buttons under their captions.
INSTANTIATE_TEST_SUITE_P(
    Controls, CaseflipAccessible,
    testing::Values(CaseflipRow{"Window", [](CaseflipWindow& w) -> QObject* { return &w; },
                                u"文字の大小変換", QAccessible::Window, nullptr},
                    CaseflipRow{"Text1", [](CaseflipWindow& w) -> QObject* { return w.Text1(); },
                                u"変換する文字列", QAccessible::EditableText, u"Text1"},
                    CaseflipRow{"Command1_1",
                                [](CaseflipWindow& w) -> QObject* { return w.Command1(1); },
                                u"大 →小", QAccessible::Button, nullptr},
                    CaseflipRow{"Command1_0",
                                [](CaseflipWindow& w) -> QObject* { return w.Command1(0); },
                                u"終了", QAccessible::Button, nullptr}),
    testing_support::RowName{});

TEST(CaseflipWindow, ButtonsTellWhatTheyDoInEnglish) {
  FakeDesktop desktop;
  CaseflipWindow window(desktop);
  testing_support::ExpectButtonsDescribedInEnglish(window);
}

// Text on the window's fixed cyan stays dark under a dark theme; the system-coloured controls
// follow the theme.
TEST(CaseflipWindow, TextsStayReadableUnderADarkTheme) {
  FakeDesktop desktop;
  {
    // Declared before the window, so the palette object is there while the window is built and
    // goes only after it.
    testing_support::DarkPalette dark;
    CaseflipWindow window(desktop);
    testing_support::ExpectReadable(window, &window);
  }
  // The buttons in the system's window colours follow a theme switched while the window is open.
  CaseflipWindow window(desktop);
  testing_support::ExpectReadableAsThePaletteSwitches(window, &window);
}

}  // namespace
}  // namespace caseflip
