/*
 * Drives the real window with synthetic clicks and keys while scripted ports, a fake desktop and a
 * fake clock stand behind it. Each test builds its own Window, scripts the expected port calls and
 * answers before the click, then checks the widgets and lets VerifyDone confirm the calls.
 * Geometry is compared in pixels converted from the same twips the window is laid out with.
 */
#include "portprobe/diodemo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "common/testing/fake_platform.h"
#include "common/testing/fake_ports.h"
#include "platform/application.h"

namespace {

// Member order matters: the window takes references to the three fakes, so they are built before
// it and destroyed after it.
struct Window {
  ScriptedPorts ports;
  FakeDesktop desktop;
  FakeTickClock clock;
  DIODemo window{ports, desktop, clock};
};

QRect PxRect(int left, int top, int width, int height) {
  return {platform::Px(left), platform::Px(top), platform::Px(width), platform::Px(height)};
}

TEST(DIODemo, OpensWithItsCaptionControlsAndMenu) {
  Window w;
  DIODemo& d = w.window;
  d.show();
  // Position and layout are checked only after the window is exposed, when the layout has given
  // the central widget its size.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_EQ(d.windowTitle(), "PortProbe");
  EXPECT_EQ(d.pos(), QPoint(platform::Px(855), platform::Px(2370)));
  EXPECT_EQ(d.Text2(0)->text(), "10");
  EXPECT_EQ(d.Text2(1)->text(), "20");
  EXPECT_EQ(d.Text1()->text(), "Text1");
  EXPECT_EQ(d.Label1()->text(), "演算時間");
  EXPECT_EQ(d.SEL(2)->text(), "INP");
  EXPECT_EQ(d.SEL(1)->text(), "OUT");
  EXPECT_EQ(d.Command1()->text(), "END");

  EXPECT_EQ(d.Text2(0)->geometry(), PxRect(60, 60, 765, 285));
  EXPECT_EQ(d.SEL(2)->geometry(), PxRect(990, 60, 645, 315));
  EXPECT_EQ(d.Text2(1)->geometry(), PxRect(60, 450, 765, 285));
  EXPECT_EQ(d.SEL(1)->geometry(), PxRect(990, 450, 645, 315));
  EXPECT_EQ(d.Label1()->geometry(), PxRect(90, 930, 825, 195));
  EXPECT_EQ(d.Text1()->geometry(), PxRect(60, 1170, 1005, 285));
  EXPECT_EQ(d.Command1()->geometry(), PxRect(1140, 1170, 555, 315));
  EXPECT_EQ(d.centralWidget()->size(), QSize(platform::Px(1770), platform::Px(1695)));
  EXPECT_EQ(d.centralWidget()->palette().color(QPalette::Window), QColor(128, 255, 255));
  // Equal minimum and maximum sizes mean that the user cannot resize the window.
  EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "fixed border";
  EXPECT_TRUE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(d.windowFlags() & Qt::WindowMaximizeButtonHint);

  EXPECT_EQ(d.MnuSamp()->title(), "IOｱﾄﾞﾚｽ");
  const char* captions[] = {"0x1D0(98)", "0x2D0(98)", "0x40(98)", "0x378(DOS/V)"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.IOAdr(i)->text(), captions[i]);
    EXPECT_EQ(d.IOAdr(i)->isChecked(), i == 0) << i;
  }
}

TEST(DIODemo, FocusStartsOnEndAndTabsInTheWindowsOrder) {
  Window w;
  DIODemo& d = w.window;
  EXPECT_EQ(d.focusWidget(), d.Command1());
  const QWidget* expected[] = {d.Command1(), d.Text1(), d.SEL(1), d.Text2(0), d.Text2(1), d.SEL(2)};
  const QWidget* at = d.Command1();
  for (size_t i = 1; i < std::size(expected); ++i) {
    // The focus chain also holds widgets that Tab skips, such as the label and the client area, so
    // the walk goes on to the next one that accepts Tab focus.
    do at = at->nextInFocusChain();
    while (!(at->focusPolicy() & Qt::TabFocus));
    EXPECT_EQ(at, expected[i]) << "tab stop " << i;
  }
}

TEST(DIODemo, EnterOnEndEndsTheProgram) {
  Window w;
  // A plain push button outside a dialog ignores Return; this passes because the window's buttons
  // are made autoDefault.
  QTest::keyClick(w.window.Command1(), Qt::Key_Return);
  EXPECT_TRUE(w.desktop.Ended());
}

TEST(DIODemo, MenuChoiceMovesTheCheckAndOutWritesWhatWasTyped) {
  Window w;
  DIODemo& d = w.window;
  d.IOAdr(3)->trigger();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.IOAdr(i)->isChecked(), i == 3) << i;

  // With the old text selected, the first key replaces it; otherwise the keys would be added to
  // "20".
  d.Text2(1)->selectAll();
  QTest::keyClicks(d.Text2(1), "&H41");
  // The answer has to be queued before the click, because the question is asked and answered
  // inside the click's handler.
  w.desktop.answers = {true};
  w.ports.ExpectWrite(0x378, 0x41, DioDemoLogic::kAccesses);
  QTest::mouseClick(d.SEL(1), Qt::LeftButton);
  w.ports.VerifyDone();
  EXPECT_EQ(d.Text2(1)->text(), "&H41");
  // Two clock readings one tick apart give 1 / 10 = 0.1.
  EXPECT_EQ(d.Text1()->text(), "0.1 uS") << "the fake counter steps by one";
}

TEST(DIODemo, InpShowsTheByteInTheFirstBox) {
  Window w;
  // Address 0x1D0 is the one the window starts on, as no menu item is chosen here.
  w.ports.ExpectRead(0x1D0, 0xAB, DioDemoLogic::kAccesses);
  QTest::mouseClick(w.window.SEL(2), Qt::LeftButton);
  w.ports.VerifyDone();
  EXPECT_EQ(w.window.Text2(0)->text(), "AB");
}

}  // namespace
