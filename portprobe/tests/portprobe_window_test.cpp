// SPDX-License-Identifier: GPL-3.0-or-later
#include "portprobe/portprobe_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <string>

#include "common/portio.h"
#include "common/testing/fake_platform.h"
#include "common/testing/fake_ports.h"
#include "common/testing/row_name.h"
#include "common/testing/window_checks.h"
#include "platform/application.h"

namespace portprobe {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// Drives the DIODemo window through clicks and keys on its widgets, with scripted ports, a fake
// desktop and a fake clock standing in for hardware, message boxes and time. Window builds these
// three ahead of the form made from them, so member order matters: the form is destroyed first.
// The port tests share one order: state the expected accesses, click, call VerifyDone, then look
// at the boxes. The missing-library tests put a real PortLibrary behind the form instead, and the
// last ones check accessibility and colours.
struct Window {
  ScriptedPorts ports;
  FakeDesktop desktop;
  FakeTickClock clock;
  DIODemo window{ports, desktop, clock};
};

// Converts the position and the size value by value with platform::Px, so that expectations can be
// written in layout units and still be compared with geometry(), which is in pixels.
QRect PxRect(int left, int top, int width, int height) {
  return {platform::Px(left), platform::Px(top), platform::Px(width), platform::Px(height)};
}

// The window is shown and exposed before anything is compared, because its final position and
// layout are not settled earlier.
TEST(DIODemo, OpensWithItsCaptionControlsAndMenu) {
  Window w;
  DIODemo& d = w.window;
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_EQ(d.windowTitle(), "PortProbe");
  EXPECT_EQ(d.pos(), QPoint(platform::Px(855), platform::Px(2370)));
  EXPECT_EQ(d.Text2(0)->text(), "10");
  EXPECT_EQ(d.Text2(1)->text(), "20");
  EXPECT_EQ(d.Text1()->text(), "Text1");
  EXPECT_EQ(d.Label1()->text(), "演算時間");
  EXPECT_EQ(d.ReadButton()->text(), "INP");
  EXPECT_EQ(d.WriteButton()->text(), "OUT");
  EXPECT_EQ(d.Command1()->text(), "END");

  EXPECT_EQ(d.Text2(0)->geometry(), PxRect(60, 60, 765, 285));
  EXPECT_EQ(d.ReadButton()->geometry(), PxRect(990, 60, 645, 315));
  EXPECT_EQ(d.Text2(1)->geometry(), PxRect(60, 450, 765, 285));
  EXPECT_EQ(d.WriteButton()->geometry(), PxRect(990, 450, 645, 315));
  EXPECT_EQ(d.Label1()->geometry(), PxRect(90, 930, 825, 195));
  EXPECT_EQ(d.Text1()->geometry(), PxRect(60, 1170, 1005, 285));
  EXPECT_EQ(d.Command1()->geometry(), PxRect(1140, 1170, 555, 315));
  EXPECT_EQ(d.centralWidget()->size(), QSize(platform::Px(1770), platform::Px(1695)));
  EXPECT_EQ(d.centralWidget()->palette().color(QPalette::Window), QColor(128, 255, 255));
  // Equal minimum and maximum sizes leave nothing to resize to, although the flags checked below
  // still include a maximize button.
  EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "fixed border";
  EXPECT_TRUE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(d.windowFlags() & Qt::WindowMaximizeButtonHint);

  EXPECT_EQ(d.AddressMenu()->title(), "IOｱﾄﾞﾚｽ");
  const char* captions[] = {"0x1D0(98)", "0x2D0(98)", "0x40(98)", "0x378(DOS/V)"};
  // i == 0 expects the check on the first address alone, 0x1D0. The tests that choose no menu item
  // rely on that start.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.AddressItem(i)->text(), captions[i]);
    EXPECT_EQ(d.AddressItem(i)->isChecked(), i == 0) << i;
  }
}

TEST(DIODemo, FocusStartsOnEndAndTabsInTheWindowsOrder) {
  Window w;
  DIODemo& d = w.window;
  // focusWidget() gives the child that holds the focus within its window, so this test needs
  // neither a shown nor an active window.
  EXPECT_EQ(d.focusWidget(), d.Command1());
  // The last stop leads back to the first.
  const QWidget* expected[] = {d.Command1(), d.Text1(),      d.WriteButton(), d.Text2(0),
                               d.Text2(1),   d.ReadButton(), d.Command1()};
  const QWidget* at = d.Command1();
  // Starts at 1 because entry 0 is where the walk begins. The seven entries make six steps, the
  // sixth being the wrap back to Command1.
  for (size_t i = 1; i < std::size(expected); ++i) {
    // Qt's focus chain also holds widgets where Tab does not stop, so the walk goes on until it
    // meets one that accepts Tab focus.
    do at = at->nextInFocusChain();
    while (!(at->focusPolicy() & Qt::TabFocus));
    EXPECT_EQ(at, expected[i]) << "tab stop " << i;
  }
}

TEST(DIODemo, EnterOnEndEndsTheProgram) {
  Window w;
  QTest::keyClick(w.window.Command1(), Qt::Key_Return);
  EXPECT_TRUE(w.desktop.Ended());
}

TEST(DIODemo, MenuChoiceMovesTheCheckAndOutWritesWhatWasTyped) {
  Window w;
  DIODemo& d = w.window;
  d.AddressItem(3)->trigger();
  // Looks at all four items, so that a choice which sets the new check without clearing the old
  // one fails too.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.AddressItem(i)->isChecked(), i == 3) << i;

  // Selecting first makes the typed keys replace the opening 20 instead of being inserted into it.
  d.Text2(1)->selectAll();
  QTest::keyClicks(d.Text2(1), "&H41");
  w.desktop.answers = {true};
  // &H41 is hexadecimal, so the byte is 0x41, and item 3 stands for port 0x378. The expectation
  // covers the whole loop of kAccesses writes and must be in place before the click, which runs
  // the handler before it returns.
  w.ports.ExpectWrite(0x378, 0x41, DIODemoLogic::kAccesses);
  QTest::mouseClick(d.WriteButton(), Qt::LeftButton);
  w.ports.VerifyDone();
  EXPECT_EQ(d.Text2(1)->text(), "&H41");
  EXPECT_EQ(d.Text1()->text(), "0.1 uS") << "the fake counter steps by one";
}

TEST(DIODemo, InpShowsTheByteInTheFirstBox) {
  Window w;
  // The box shows the byte in hexadecimal without a prefix: 0xAB, which is 171, appears as AB.
  w.ports.ExpectRead(0x1D0, 0xAB, DIODemoLogic::kAccesses);
  QTest::mouseClick(w.window.ReadButton(), Qt::LeftButton);
  w.ports.VerifyDone();
  EXPECT_EQ(w.window.Text2(0)->text(), "AB");
}

// How a text reaches a box without a key press: a screen reader or voice control writes it through
// the accessibility interface, the program itself with setText.
enum class Route { kAccessibility, kSetText };

// Puts text into box by the route under test. ASSERT needs a void function and leaves just this
// one, so a failure here marks the test as failed while the caller runs on.
void PutText(QLineEdit& box, const QString& text, Route route) {
  if (route == Route::kSetText) {
    box.setText(text);
    return;
  }
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
  ASSERT_NE(accessible, nullptr);
  QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
  ASSERT_NE(editable, nullptr);
  // The range covers the old text from 0 to its full length, so the content is replaced and not
  // added to.
  editable->replaceText(0, box.text().size(), text);
  ASSERT_EQ(box.text(), text);
}

struct RouteCase {
  const char* name;
  Route route;
};

class DIODemoBoxText : public testing::TestWithParam<RouteCase> {};

// Guards against acting on a copy of the boxes kept from key presses only: OUT then wrote the
// stale value and put the stale texts back into the boxes.
TEST_P(DIODemoBoxText, OutWritesWhatTheBoxShowsAndRevertsNoBox) {
  Window w;
  DIODemo& d = w.window;
  PutText(*d.Text2(0), QStringLiteral("7E"), GetParam().route);
  PutText(*d.Text2(1), QStringLiteral("99"), GetParam().route);
  w.desktop.answers = {true};
  // Without a prefix the text is decimal: 99 goes out as 0x63, not 0x99. The opening 20 would give
  // another byte, so a stale copy shows up here.
  w.ports.ExpectWrite(0x1D0, 99, DIODemoLogic::kAccesses);
  QTest::mouseClick(d.WriteButton(), Qt::LeftButton);
  w.ports.VerifyDone();
  EXPECT_EQ(d.Text2(1)->text(), "99");
  EXPECT_EQ(d.Text2(0)->text(), "7E");
  EXPECT_EQ(d.Text1()->text(), "0.1 uS");

  // The time box, too, keeps a text put there until an action writes it.
  PutText(*d.Text1(), QStringLiteral("kept"), GetParam().route);
  // INP replaces 7E in the first box with the byte read, 3, shown without a leading zero. The OUT
  // box must still hold 99.
  w.ports.ExpectRead(0x1D0, 3, DIODemoLogic::kAccesses);
  QTest::mouseClick(d.ReadButton(), Qt::LeftButton);
  w.ports.VerifyDone();
  EXPECT_EQ(d.Text2(0)->text(), "3");
  EXPECT_EQ(d.Text2(1)->text(), "99");
}

INSTANTIATE_TEST_SUITE_P(Routes, DIODemoBoxText,
                         testing::Values(RouteCase{"Accessibility", Route::kAccessibility},
                                         RouteCase{"SetText", Route::kSetText}),
                         testing_support::RowName{});

// The routines of a library binding that finds no library; the port library notices through
// whatever SetPortLibraryNotice holds.
class UnpluggedPorts final : public Ports {
 public:
  int16_t InpB(int16_t port) override { return library_.InpB(port); }
  void OutB(int16_t port, int16_t value) override { library_.OutB(port, value); }
  void CHRVAL1(const char* text, int16_t* first, int16_t count) override {
    library_.CHRVAL1(text, first, count);
  }

 private:
  // The one place given lies under /nonexistent, so the outcome does not depend on what is
  // installed on the machine.
  PortLibrary library_{{"/nonexistent/orvald-review/Ravelio.DLL"}};
};

struct NoticeCase {
  const char* name;
  // Pointer to the accessor of the button to click, so that one test body serves both INP and OUT.
  QPushButton* (DIODemo::*button)() const;
};

class DIODemoNotice : public testing::TestWithParam<NoticeCase> {
 protected:
  // The notice is held outside the fixture and was made from a FakeDesktop local to the test body.
  // Clearing it keeps later tests from reaching a desktop that is gone.
  void TearDown() override { SetPortLibraryNotice({}); }
};

// A missing library's notice waits until the action has ended, so that the time shown is that of
// the 10000 accesses and not of the user reading the box.
TEST_P(DIODemoNotice, MissingLibraryIsToldAfterTheTimedLoop) {
  UnpluggedPorts ports;
  FakeDesktop desktop;
  FakeTickClock clock;
  DIODemo d(ports, desktop, clock);
  SetPortLibraryNotice(PortNoticeAfterTheHandler(desktop));
  std::vector<int> readsAtMessage;
  // Notes how many clock readings had been made at each message, which tells afterwards whether
  // the message came before, between or after them.
  desktop.onMessage = [&] { readsAtMessage.push_back(clock.reads); };
  desktop.answers = {true};

  QTest::mouseClick((d.*GetParam().button)(), Qt::LeftButton);
  // Runs what was left for after the click handler; without this turn of the event loop the
  // postponed notice would not be shown yet.
  QCoreApplication::processEvents();

  std::vector<std::string> library;
  // Other messages may be shown as well, so those that name the library are picked out before they
  // are counted.
  for (const FakeDesktop::Shown& s : desktop.shown)
    if (s.text.contains(QStringLiteral("Ravelio.DLL"))) {
      library.push_back(s.text.toStdString());
      EXPECT_EQ(s.icon, platform::Desktop::Icon::kExclamation);
    }
  // The loop makes thousands of accesses without a library, yet the user must be told once.
  ASSERT_EQ(library.size(), 1u);
  EXPECT_EQ(clock.reads, 2);
  // The last message has to come after both readings. A notice from inside the timed loop would
  // have recorded 1.
  EXPECT_EQ(readsAtMessage.back(), 2) << "the notice came between the two tick readings";
  EXPECT_EQ(d.Text1()->text(), "0.1 uS") << "the fake counter steps by one";
}

INSTANTIATE_TEST_SUITE_P(Actions, DIODemoNotice,
                         testing::Values(NoticeCase{"Inp", &DIODemo::ReadButton},
                                         NoticeCase{"Out", &DIODemo::WriteButton}),
                         testing_support::RowName{});

using PortprobeRow = testing_support::AccessibleRow<DIODemo>;

class DIODemoAccessible : public testing_support::AccessibleTest<DIODemo> {};

// Runs once for each row below: the function in the row picks the object, and the remaining fields
// give its expected name, role and value.
TEST_P(DIODemoAccessible, ControlTellsItsNameRoleAndValue) {
  Window w;
  testing_support::ExpectAccessible(w.window, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Controls, DIODemoAccessible,
    testing::Values(PortprobeRow{"Window", [](DIODemo& d) -> QObject* { return &d; }, u"PortProbe",
                                 QAccessible::Window, nullptr},
                    PortprobeRow{"Text2_0", [](DIODemo& d) -> QObject* { return d.Text2(0); },
                                 u"INP の値", QAccessible::EditableText, u"10"},
                    PortprobeRow{"Text2_1", [](DIODemo& d) -> QObject* { return d.Text2(1); },
                                 u"OUT の値", QAccessible::EditableText, u"20"},
                    PortprobeRow{"Text1_0", [](DIODemo& d) -> QObject* { return d.Text1(); },
                                 u"演算時間", QAccessible::EditableText, u"Text1"},
                    PortprobeRow{"SEL_2", [](DIODemo& d) -> QObject* { return d.ReadButton(); },
                                 u"INP", QAccessible::Button, nullptr},
                    PortprobeRow{"SEL_1", [](DIODemo& d) -> QObject* { return d.WriteButton(); },
                                 u"OUT", QAccessible::Button, nullptr},
                    PortprobeRow{"Command1", [](DIODemo& d) -> QObject* { return d.Command1(); },
                                 u"END", QAccessible::Button, nullptr}),
    testing_support::RowName{});

TEST(DIODemo, ButtonsTellWhatTheyDoInEnglish) {
  Window w;
  testing_support::ExpectButtonsDescribedInEnglish(w.window);
}

// Text on the window's fixed cyan stays dark under a dark theme; the system-coloured controls
// follow the theme.
TEST(DIODemo, TextsStayReadableUnderADarkTheme) {
  {
    // Declared before the window, so that the window is built under the dark palette and destroyed
    // while that palette's guard still exists.
    testing_support::DarkPalette dark;
    Window w;
    testing_support::ExpectReadable(w.window, w.window.centralWidget());
  }
  // The label in the system's button colours follows a theme switched while the window is open.
  Window w;
  testing_support::ExpectReadableAsThePaletteSwitches(w.window, w.window.centralWidget());
}

}  // namespace
}  // namespace portprobe
