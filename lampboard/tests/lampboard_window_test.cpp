// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampboard/lampboard_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "common/testing/fake_platform.h"
#include "common/testing/row_name.h"
#include "common/testing/window_checks.h"
#include "lampboard/board_controls.h"
#include "lampboard/board_drawing.h"
#include "lampboard/tests/manual_clock.h"
#include "lampboard/tests/memory_io_space.h"

namespace lampboard {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// Counts the paint events a widget gets.
class PaintCounter final : public QObject {
 public:
  // The filter sits on this widget alone, so paints of its neighbours are not counted. QObject
  // takes the filter off when the counter goes.
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False passes the event on, so the widget still paints while it is being counted.
    return false;
  }
};

// The board on a temporary shared I/O space, and a second opening of the same file that plays the
// part of the program driving the port.
class BoardWindowTest : public testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so the tests may use both openings
  // without checking them.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    spacePath = dir.filePath(QStringLiteral("ravelio-ports"));
    QString error;
    shared = OpenSharedIoSpace(error, spacePath);
    driver = OpenSharedIoSpace(error, spacePath);
    ASSERT_TRUE(shared && driver) << error.toStdString();
    // The board works through this wrapper and the driver does not, so the recorded writes are the
    // board's own.
    recording = std::make_unique<RecordingIoSpace>(*shared);
  }

  // Also serves as a restart, because a second call reads the same settings file. The old window
  // goes first, since it refers to the board that is replaced next. References from an earlier
  // call are dead afterwards.
  BoardWindow& Open() {
    window.reset();
    board = std::make_unique<LampBoard>(recording.get(), dir.filePath("lampboard.ini"), QString(),
                                        &clock);
    window = std::make_unique<BoardWindow>(*board, desktop);
    window->show();
    window->Start();
    return *window;
  }

  // Waits for the poll to show the byte on the lamps.
  bool LampsShow(uint8_t value) {
    // Waiting runs the event loop, which lets the poll timer fire. The wait ends as soon as the
    // byte is there and gives up after two seconds.
    return QTest::qWaitFor([&] { return window->Lamps()->Byte() == value; }, 2000);
  }

  static QPoint Centre(QWidget* widget) { return widget->rect().center(); }

  void ExpectNoDataWrites() {
    // The list grows over the whole test and is compared with the port chosen now, so writes to an
    // earlier status port would count as failures.
    for (const auto& w : recording->writes) {
      EXPECT_EQ(w.port, board->StatusPort())
          << "wrote " << int(w.value) << " to port 0x" << std::hex << w.port;
    }
  }

  // Members are destroyed from the last to the first: the window before its board, the board
  // before its clock and ports, the folder at the end.
  QTemporaryDir dir;
  QString spacePath;
  std::unique_ptr<IoSpace> shared;
  std::unique_ptr<IoSpace> driver;
  std::unique_ptr<RecordingIoSpace> recording;
  FakeDesktop desktop;
  // The board's time moves only when a test advances it, while the Qt timers of the window run on
  // real time.
  ManualClock clock{5000};
  std::unique_ptr<LampBoard> board;
  std::unique_ptr<BoardWindow> window;
};

TEST_F(BoardWindowTest, LampsFollowTheDataByteOfTheWatchedPort) {
  BoardWindow& w = Open();
  EXPECT_TRUE(w.PollTimer()->isActive());
  EXPECT_TRUE(desktop.shown.empty());

  struct Row {
    uint8_t byte;
    const char* text;
  };
  // Each byte differs from the one before, so the wait cannot succeed on an old reading. The last
  // row checks that all lamps go dark again.
  for (const Row& row : {Row{0x01, "01H"}, Row{0x07, "07H"}, Row{0xFF, "FFH"}, Row{0x80, "80H"},
                         Row{0xA5, "A5H"}, Row{0x00, "00H"}}) {
    driver->Write(0x378, row.byte);
    ASSERT_TRUE(LampsShow(row.byte)) << row.text;
    EXPECT_EQ(w.DataByteLabel()->text(), QString::fromLatin1(row.text));
    for (int bit = 0; bit < 8; ++bit) {
      // A5H is 1010 0101 in binary, so lamps 0, 2, 5 and 7 must be lit.
      EXPECT_EQ(board->LampLit(bit), ((row.byte >> bit) & 1) != 0) << row.text << " bit " << bit;
    }
  }
  driver->Write(0x278, 0xFF);  // another port: not watched
  driver->Write(0x379, 0x00);
  // The board's clock stands still, so polling stays fast and several polls pass in this time.
  QTest::qWait(60);
  EXPECT_EQ(w.Lamps()->Byte(), 0x00);
  ExpectNoDataWrites();
}

TEST_F(BoardWindowTest, GrabbedLampsShowBitZeroAtTheLeft) {
  BoardWindow& w = Open();
  // The pattern is not symmetrical: a row drawn the wrong way round would look like C1H.
  driver->Write(0x378, 0b1000'0011);
  ASSERT_TRUE(LampsShow(0x83));
  const QImage image = w.Lamps()->grab().toImage();
  // The centres are in the widget's coordinates and are used as image pixels, which fits a device
  // pixel ratio of 1.
  const auto lamps = LampCircles(QSizeF(w.Lamps()->size()));
  for (int bit = 0; bit < 8; ++bit) {
    const QColor pixel = image.pixelColor(lamps[bit].center.toPoint());
    const bool lit = (0x83 >> bit) & 1;
    if (lit) {
      // The limits for lit and dark leave a gap in red from 140 to 200, so a lamp of middling
      // brightness fails either way.
      EXPECT_GT(pixel.red(), 200) << "lamp " << bit
                                  << " should be lit: " << pixel.name().toStdString();
      EXPECT_GT(pixel.green(), 160) << "lamp " << bit;
    } else {
      EXPECT_LT(pixel.red(), 140) << "lamp " << bit
                                  << " should be dark: " << pixel.name().toStdString();
    }
  }
}

TEST_F(BoardWindowTest, RedrawsOnlyWhenTheByteChanges) {
  BoardWindow& w = Open();
  driver->Write(0x378, 0x0F);
  ASSERT_TRUE(LampsShow(0x0F));
  // Lets the paint for the new byte finish before counting starts.
  QTest::qWait(50);
  PaintCounter counter(w.Lamps());
  QTest::qWait(200);  // some twenty polls of an unchanged port
  EXPECT_EQ(counter.paints, 0);
  driver->Write(0x378, 0x1F);
  ASSERT_TRUE(LampsShow(0x1F));
  // The byte can be in place before its paint event arrives, so the count has to be waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 1000));
}

TEST_F(BoardWindowTest, StartSwitchSetsExactlyTheWatchedBitWhileHeld) {
  BoardWindow& w = Open();
  driver->Write(0x379, 0x38);
  driver->Write(0x378, 0x55);
  // Gives the poll time to read both bytes before the first press.
  QTest::qWait(30);

  // Each press lasts longer than the least hold, so the release clears the bit at once.
  QTest::mousePress(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  // 38H with bit 7 added is B8H.
  EXPECT_EQ(driver->Read(0x379), 0xB8);
  EXPECT_TRUE(w.StartSwitch()->On());
  // The readout follows the press itself; nothing here waits for a poll.
  EXPECT_EQ(w.StatusByteLabel()->text(), QStringLiteral("B8H"));
  clock.Advance(kMinimumHoldMs);
  QTest::mouseRelease(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x379), 0x38);
  EXPECT_FALSE(w.StartSwitch()->On());

  // A small switch works the same on its own bit.
  QTest::mousePress(w.Switch(0), Qt::LeftButton, {}, Centre(w.Switch(0)));
  EXPECT_EQ(driver->Read(0x379), 0x39);
  clock.Advance(kMinimumHoldMs);
  QTest::mouseRelease(w.Switch(0), Qt::LeftButton, {}, Centre(w.Switch(0)));
  EXPECT_EQ(driver->Read(0x379), 0x38);

  // The corner of the start switch's square is outside the round button.
  QTest::mousePress(w.StartSwitch(), Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(driver->Read(0x379), 0x38);
  QTest::mouseRelease(w.StartSwitch(), Qt::LeftButton, {}, QPoint(1, 1));

  // The data byte is the driving program's, and no press may touch it.
  EXPECT_EQ(driver->Read(0x378), 0x55);
  ExpectNoDataWrites();
}

struct KeyCase {
  const char* name;
  Qt::Key key;
  // The keypad's Enter arrives with KeypadModifier set, so the switch must not insist on a key
  // without modifiers.
  Qt::KeyboardModifiers modifiers;
};

// BoardWindowTest is already a testing::Test, so the parameter comes from the interface class
// alone.
class BoardKeyTest : public BoardWindowTest, public testing::WithParamInterface<KeyCase> {};

// Space, Return and keypad Enter hold the focused switch as the mouse does, in both modes.
TEST_P(BoardKeyTest, TheKeyHoldsTheFocusedSwitch) {
  const KeyCase& c = GetParam();
  BoardWindow& w = Open();
  // Bit 3 stands for another program's line, which has to survive all the key presses below.
  driver->Write(0x379, 0x08);
  QTest::qWait(30);
  for (SwitchButton* button : {w.StartSwitch(), w.Switch(0)}) {
    // The start switch works bit 7 at the default port, and the small switch works bit 0.
    const uint8_t bit = button == w.StartSwitch() ? 0x80 : 0x01;
    QTest::keyPress(button, c.key, c.modifiers);
    EXPECT_EQ(driver->Read(0x379), 0x08 | bit);
    EXPECT_TRUE(button->isDown());
    // Past the least hold, the release clears the bit at once, so it can be read without waiting.
    clock.Advance(kMinimumHoldMs);
    QTest::keyRelease(button, c.key, c.modifiers);
    EXPECT_EQ(driver->Read(0x379), 0x08);
  }

  w.ModeItem(SwitchMode::kLatch)->trigger();
  // A key click is a press and a release. In latch mode only the press counts: the first click
  // gives 88H, the second 08H again.
  QTest::keyClick(w.StartSwitch(), c.key, c.modifiers);
  EXPECT_EQ(driver->Read(0x379), 0x88);
  QTest::keyClick(w.StartSwitch(), c.key, c.modifiers);
  EXPECT_EQ(driver->Read(0x379), 0x08);
  ExpectNoDataWrites();
}

INSTANTIATE_TEST_SUITE_P(Keys, BoardKeyTest,
                         testing::Values(KeyCase{"Space", Qt::Key_Space, Qt::NoModifier},
                                         KeyCase{"Return", Qt::Key_Return, Qt::NoModifier},
                                         KeyCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}),
                         testing_support::RowName());

TEST_F(BoardWindowTest, AQuickClickKeepsTheStartBitForTheLeastHold) {
  BoardWindow& w = Open();
  QTest::mouseClick(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x379), 0x80) << "released, but not yet held long enough";
  EXPECT_TRUE(w.StartSwitch()->On());
  // The window's timer waits in real time to come back for the held bit.
  ASSERT_TRUE(w.HoldTimer()->isActive());
  EXPECT_LE(w.HoldTimer()->remainingTime(), kMinimumHoldMs);

  // The timer runs out during this wait, but the board's clock decides. The window has to ask
  // again later instead of clearing the bit.
  QTest::qWait(kMinimumHoldMs + 50);
  EXPECT_EQ(driver->Read(0x379), 0x80) << "the board's clock has not moved: still inside the hold";
  clock.Advance(kMinimumHoldMs);
  EXPECT_TRUE(QTest::qWaitFor([&] { return driver->Read(0x379) == 0; }, 2000));
  EXPECT_FALSE(w.StartSwitch()->On());
  // With nothing held any more, the timer has to stop as well.
  EXPECT_FALSE(w.HoldTimer()->isActive());
  ExpectNoDataWrites();
}

TEST_F(BoardWindowTest, AnIdleBoardPollsSlowlyAndStillShowsANewByte) {
  BoardWindow& w = Open();
  EXPECT_EQ(w.PollTimer()->interval(), kBusyPollMs);
  clock.Advance(kBusySpellMs);
  // The slower interval is set from a poll, so the event loop must run before it shows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.PollTimer()->interval() == kIdlePollMs; }, 1000));
  EXPECT_TRUE(w.PollTimer()->isActive());
  driver->Write(0x378, 0x3C);
  // The byte may have to wait for a slow poll, which still falls well inside the two-second limit.
  ASSERT_TRUE(LampsShow(0x3C));
  EXPECT_EQ(w.PollTimer()->interval(), kBusyPollMs) << "a change brings the fast poll back";
}

TEST_F(BoardWindowTest, LatchedStartSwitchStaysSetUntilPressedAgain) {
  BoardWindow& w = Open();
  w.ModeItem(SwitchMode::kLatch)->trigger();
  // The two modes exclude each other in the menu.
  EXPECT_TRUE(w.ModeItem(SwitchMode::kLatch)->isChecked());
  EXPECT_FALSE(w.ModeItem(SwitchMode::kMomentary)->isChecked());
  QTest::mouseClick(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x379), 0x80);
  // Several polls pass, and the switch stays on because the port still holds the bit.
  QTest::qWait(40);
  EXPECT_TRUE(w.StartSwitch()->On());
  QTest::mouseClick(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x379), 0x00);

  // Latched, then the board closes: the start bit must not stay set behind it.
  QTest::mouseClick(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  ASSERT_EQ(driver->Read(0x379), 0x80);
  // The board object lives on, so it is the closing of the window that lets go of the latched bit.
  window.reset();
  EXPECT_EQ(driver->Read(0x379), 0x00);
}

TEST_F(BoardWindowTest, SwitchShowsABitSetByAnotherProgram) {
  BoardWindow& w = Open();
  // 88H is bit 7, the start switch, and bit 3.
  driver->Write(0x379, 0x88);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.StartSwitch()->On(); }, 1000));
  EXPECT_TRUE(w.Switch(3)->On());
  EXPECT_FALSE(w.Switch(4)->On());
  // The switches take over what the port shows without writing it back.
  EXPECT_TRUE(recording->writes.empty());
}

TEST_F(BoardWindowTest, PortMenuChangesThePortsAndIsKeptAcrossARestart) {
  BoardWindow& w = Open();
  ASSERT_TRUE(w.AddressItem(0x378)->isChecked());
  QStringList captions;
  // The captions are gathered in the order of the port table, so the list below keeps that order.
  for (const PrinterPort& port : kPrinterPorts) captions << w.AddressItem(port.address)->text();
  EXPECT_EQ(captions, (QStringList{"40H(PC98)", "3BCH(DOS/V PORT1)", "378H(DOS/V PORT2)",
                                   "278H(DOS/V PORT3)"}));

  // Written before the port is chosen, so the lamps must pick up a byte that was already there.
  driver->Write(0x40, 0x3F);
  w.AddressItem(0x40)->trigger();
  w.AddressItem(0x40)->trigger();  // choosing the checked item again keeps it checked
  for (const PrinterPort& port : kPrinterPorts) {
    EXPECT_EQ(w.AddressItem(port.address)->isChecked(), port.address == 0x40) << port.address;
  }
  EXPECT_TRUE(LampsShow(0x3F));
  // Switch takes a bit number and returns whichever button works that bit at the present port, so
  // its answers change with the address.
  EXPECT_NE(w.Switch(7), w.StartSwitch()) << "bit 7 is a small switch at 0x42";
  EXPECT_EQ(w.Switch(2), w.StartSwitch()) << "bit 2 is the start switch at 0x42";

  QTest::mousePress(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  // Bit 2 on the new status port, while the old one stays clear.
  EXPECT_EQ(driver->Read(0x42), 0x04);
  EXPECT_EQ(driver->Read(0x379), 0x00);
  clock.Advance(kMinimumHoldMs);
  QTest::mouseRelease(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x42), 0x00);
  ExpectNoDataWrites();

  // Opening again destroys the first window, so its reference must not be used from here on. The
  // new board has only the settings file to learn the address from.
  BoardWindow& again = Open();
  EXPECT_EQ(board->Address(), 0x40);
  EXPECT_TRUE(again.AddressItem(0x40)->isChecked());
  EXPECT_TRUE(LampsShow(0x3F));
}

// Where two pictures of the same size differ, as "x,y wxh"; empty where they do not.
std::string Differs(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  // Starts null and grows to the smallest rectangle around all differing pixels. Pixels (2,3) and
  // (5,3) alone would give "2,3 4x1".
  QRect differs;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) differs |= QRect(x, y, 1, 1);
    }
  }
  if (differs.isNull()) return {};
  return std::to_string(differs.x()) + "," + std::to_string(differs.y()) + " " +
         std::to_string(differs.width()) + "x" + std::to_string(differs.height());
}

// Everything on the board's fixed cyan and dark panels has fixed colours of its own: under a dark
// desktop theme the board looks exactly as under a light one, also when the theme or the window's
// palette turns dark while the board is open.
TEST_F(BoardWindowTest, FixedColoursKeepTheirTextUnderADarkTheme) {
  // The driver sets both ports before any window opens, so all the pictures show the same lamps
  // and switches.
  driver->Write(0x378, 0x1F);
  driver->Write(0x379, 0x08);
  // Each call builds a new window under the palette in force at that moment. Only the central
  // widget is grabbed, which leaves out the menu bar.
  auto picture = [&] {
    BoardWindow& w = Open();
    EXPECT_TRUE(LampsShow(0x1F));
    // Active, so that the focused start switch shows its focus in every picture.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    return w.centralWidget()->grab().toImage();
  };
  const QImage light = picture();
  {
    // The dark palette lasts as long as this object, so the inner block sets how much is built and
    // drawn under it.
    const testing_support::DarkPalette dark;
    EXPECT_EQ(Differs(picture(), light), "") << "built under a dark theme";
  }
  // Lets the events of the palette's return be handled before the next window opens.
  QCoreApplication::processEvents();

  // The picture is dropped; the call is there to leave a window open that was built under the
  // light palette.
  picture();
  {
    const testing_support::DarkPalette dark;
    QCoreApplication::processEvents();
    EXPECT_EQ(Differs(window->centralWidget()->grab().toImage(), light), "")
        << "the theme switched";
  }
  QCoreApplication::processEvents();
  // Only this window's palette changes now, and its child widgets would inherit it.
  window->setPalette(testing_support::DarkPalette::Colours());
  EXPECT_EQ(Differs(window->centralWidget()->grab().toImage(), light), "")
      << "the window's palette switched";
  testing_support::ExpectReadableAsThePaletteSwitches(*window, window->centralWidget());
}

// --- what a screen reader finds ---

bool Reachable(QAccessibleInterface* from, QAccessibleInterface* target) {
  // Searches the tree depth first. Comparing pointers works because Qt keeps one interface for
  // each object.
  if (from == target) return true;
  for (int i = 0; i < from->childCount(); ++i) {
    // A child may be null, so it is tested before the search goes down into it.
    if (QAccessibleInterface* child = from->child(i); child && Reachable(child, target)) {
      return true;
    }
  }
  return false;
}

// The interface belongs to Qt's cache and must not be deleted by the caller.
QAccessibleInterface* Of(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// The lamps are the children of the row in bit order, so the bit number is also the child index.
QAccessibleInterface* Lamp(BoardWindow& w, int bit) {
  return Of(w.Lamps())->child(bit);
}

struct AccessibleCase {
  const char* name;
  // A function, because the interface exists only once the test has opened its window.
  QAccessibleInterface* (*find)(BoardWindow&);
  QAccessible::Role role;
  const char* accessibleName;
  const char* value;            // nullptr where the control has none
  // Empty leaves the state unchecked; false demands a control that can be checked but is off.
  std::optional<bool> checked;  // for the toggles and lamps
};

// The board shows 05H on its lamps and 88H on the status port, the start bit held by a press and
// bit 3 set by another program.
class BoardAccessibilityTest : public BoardWindowTest,
                               public testing::WithParamInterface<AccessibleCase> {};

TEST_P(BoardAccessibilityTest, NameRoleAndState) {
  const AccessibleCase& c = GetParam();
  BoardWindow& w = Open();
  driver->Write(0x378, 0x05);
  driver->Write(0x379, 0x08);
  // Pressed and not yet released, so the start bit adds 80H to the driver's 08H while the checks
  // run.
  QTest::mousePress(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  ASSERT_TRUE(LampsShow(0x05));
  ASSERT_EQ(driver->Read(0x379), 0x88);

  QAccessibleInterface* iface = c.find(w);
  ASSERT_NE(iface, nullptr);
  ASSERT_TRUE(iface->isValid());
  // An interface can be asked for directly and still hang outside the tree, where a screen reader
  // walking from the window would miss it.
  EXPECT_TRUE(Reachable(Of(&w), iface)) << "not in the window's accessibility tree";
  EXPECT_EQ(iface->role(), c.role);
  EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.accessibleName));
  if (c.value) {
    EXPECT_EQ(iface->text(QAccessible::Value), QString::fromUtf8(c.value));
  }
  if (c.checked) {
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_EQ(bool(iface->state().checked), *c.checked);
    EXPECT_FALSE(iface->state().invisible);
  }
  // The window is left out because its parent is the application, not a part of the board.
  if (QAccessibleInterface* parent = iface->parent(); parent && iface != Of(&w)) {
    EXPECT_EQ(parent->child(parent->indexOfChild(iface)), iface) << "the parent knows its child";
  }
  QTest::mouseRelease(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
}

INSTANTIATE_TEST_SUITE_P(
    Controls, BoardAccessibilityTest,
    testing::Values(
        AccessibleCase{"WindowIsAFrame",
                       [](BoardWindow& w) { return Of(&w); },
                       QAccessible::Window,
                       "LAMPBOARD",
                       nullptr,
                       {}},
        AccessibleCase{"LampRowNamesItsPortAndByte",
                       [](BoardWindow& w) { return Of(w.Lamps()); },
                       QAccessible::Grouping,
                       "DATA 378H(DOS/V PORT2)",
                       "05H",
                       {}},
        AccessibleCase{"Lamp0Lit", [](BoardWindow& w) { return Lamp(w, 0); }, QAccessible::CheckBox,
                       "bit 0", "on", true},
        AccessibleCase{"Lamp1Dark", [](BoardWindow& w) { return Lamp(w, 1); },
                       QAccessible::CheckBox, "bit 1", "off", false},
        AccessibleCase{"Lamp2Lit", [](BoardWindow& w) { return Lamp(w, 2); }, QAccessible::CheckBox,
                       "bit 2", "on", true},
        AccessibleCase{"Lamp7Dark", [](BoardWindow& w) { return Lamp(w, 7); },
                       QAccessible::CheckBox, "bit 7", "off", false},
        AccessibleCase{"SwitchRowNamesItsPortAndByte",
                       [](BoardWindow& w) { return Of(w.Switches()); },
                       QAccessible::Grouping,
                       "STATUS 379H",
                       "88H",
                       {}},
        AccessibleCase{"StartSwitchHeld", [](BoardWindow& w) { return Of(w.StartSwitch()); },
                       QAccessible::CheckBox, "start", nullptr, true},
        AccessibleCase{"SwitchOfABitSetElsewhere", [](BoardWindow& w) { return Of(w.Switch(3)); },
                       QAccessible::CheckBox, "bit 3", nullptr, true},
        AccessibleCase{"SwitchOfAClearBit", [](BoardWindow& w) { return Of(w.Switch(4)); },
                       QAccessible::CheckBox, "bit 4", nullptr, false},
        AccessibleCase{"RuleIsASeparator",
                       [](BoardWindow& w) -> QAccessibleInterface* {
                         for (QFrame* frame : w.findChildren<QFrame*>()) {
                           if (frame->metaObject() == &QFrame::staticMetaObject) return Of(frame);
                         }
                         return nullptr;
                       },
                       QAccessible::Separator,
                       "",
                       nullptr,
                       {}},
        AccessibleCase{"DataByteReadout",
                       [](BoardWindow& w) { return Of(w.DataByteLabel()); },
                       QAccessible::StaticText,
                       "05H",
                       nullptr,
                       {}}),
    testing_support::RowName());

// Each group's value is its byte, offered as a value (0 to 255) and not only as text: Qt's AT-SPI
// bridge drops a value change of an object without one, with a warning on standard error. A byte
// that changes while the focus stays is told as the group's new value and as the readout's new
// name, and both read the new byte at once, the readout's text too (the events only where a reader
// listens). Here the bytes come from another program.
TEST_F(BoardWindowTest, ScreenReadersHearEachNewByteAsTheGroupsValueAndTheReadout) {
  BoardWindow& w = Open();
  driver->Write(0x378, 0x05);
  ASSERT_TRUE(LampsShow(0x05));
  for (QWidget* group : std::initializer_list<QWidget*>{w.Lamps(), w.Switches()}) {
    QAccessibleValueInterface* value = Of(group)->valueInterface();
    ASSERT_NE(value, nullptr) << Of(group)->text(QAccessible::Name).toStdString();
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 255);
  }
  EXPECT_EQ(Of(w.Lamps())->valueInterface()->currentValue().toInt(), 0x05);

  const bool listening = testing_support::AccessibleEventLog::Active();
  const testing_support::AccessibleEventLog log;
  const QWidget* focus = QApplication::focusWidget();
  driver->Write(0x378, 0x30);
  driver->Write(0x379, 0x08);
  ASSERT_TRUE(LampsShow(0x30));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Switches()->Byte() == 0x08; }, 2000));
  EXPECT_EQ(Of(w.Lamps())->valueInterface()->currentValue().toInt(), 0x30);
  EXPECT_EQ(Of(w.Lamps())->text(QAccessible::Value), QStringLiteral("30H"));
  EXPECT_EQ(Of(w.DataByteLabel())->text(QAccessible::Name), QStringLiteral("30H"));
  // A review of the window reads a readout's text through its text interface when it reads the
  // line again; the name it keeps from its first look.
  for (QLabel* readout : {w.DataByteLabel(), w.StatusByteLabel()}) {
    QAccessibleTextInterface* text = Of(readout)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), readout->text());
    const QRect shown(readout->mapToGlobal(QPoint(0, 0)), readout->size());
    for (int i = 0; i < text->characterCount(); ++i) {
      EXPECT_TRUE(shown.contains(text->characterRect(i))) << i;
      EXPECT_EQ(text->offsetAtPoint(text->characterRect(i).center()), i);
    }
  }
  EXPECT_EQ(Of(w.Switches())->valueInterface()->currentValue().toInt(), 0x08);
  EXPECT_EQ(Of(w.StatusByteLabel())->text(QAccessible::Name), QStringLiteral("08H"));
  if (!listening) GTEST_SKIP() << "the events: Qt tells no screen reader here";
  EXPECT_EQ(QApplication::focusWidget(), focus);
  EXPECT_EQ(log.Count(w.Lamps(), QAccessible::ValueChanged), 1);
  EXPECT_EQ(log.Count(w.DataByteLabel(), QAccessible::NameChanged), 1);
  EXPECT_EQ(log.Count(w.Switches(), QAccessible::ValueChanged), 1);
  EXPECT_EQ(log.Count(w.StatusByteLabel(), QAccessible::NameChanged), 1);
}

TEST_F(BoardWindowTest, AScreenReaderPressWorksTheSwitchAndItsCheckedStateFollowsTheBit) {
  BoardWindow& w = Open();
  QAccessibleInterface* start = Of(w.StartSwitch());
  // Stops here on a control without actions, since the next steps call through this pointer.
  ASSERT_NE(start->actionInterface(), nullptr);
  ASSERT_TRUE(
      start->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));

  // Momentary: a press from the screen reader is a click, held for the least hold.
  start->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(driver->Read(0x379), 0x80);
  EXPECT_TRUE(start->state().checked);
  clock.Advance(kMinimumHoldMs);
  // The hold has run out on the board's clock, but the window's timer must still fire before the
  // bit goes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !start->state().checked; }, 2000));
  EXPECT_EQ(driver->Read(0x379), 0x00);

  // Latched: each toggle flips the bit, and the checked state with it.
  w.ModeItem(SwitchMode::kLatch)->trigger();
  // Press and toggle have to work the same switch; in latch mode one action is one flip, with no
  // hold to wait for.
  start->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(driver->Read(0x379), 0x80);
  EXPECT_TRUE(start->state().checked);
  start->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(driver->Read(0x379), 0x00);
  EXPECT_FALSE(start->state().checked);

  // Lamps change state with the byte another program writes.
  driver->Write(0x378, 0x80);
  // Once the row shows the byte, the lamps' states can be read without a further wait.
  ASSERT_TRUE(LampsShow(0x80));
  EXPECT_TRUE(Lamp(w, 7)->state().checked);
  EXPECT_EQ(Lamp(w, 7)->text(QAccessible::Value), QStringLiteral("on"));
  EXPECT_FALSE(Lamp(w, 0)->state().checked);
}

// The names of the window's switches as a screen reader finds them, in tree order.
QStringList SwitchNames(QAccessibleInterface* iface) {
  QStringList names;
  // Elements that no QObject stands behind return null here. They are passed over, but their
  // children are still searched.
  if (iface->object() && qobject_cast<SwitchButton*>(iface->object())) {
    // The checks sit inside the walk, so a switch that is hidden or has no size fails the test
    // even though its name is listed.
    EXPECT_FALSE(iface->state().invisible) << iface->text(QAccessible::Name).toStdString();
    EXPECT_FALSE(iface->rect().isEmpty()) << iface->text(QAccessible::Name).toStdString();
    names << iface->text(QAccessible::Name);
  }
  // A parent's name comes before its children's, and children keep their order.
  for (int i = 0; i < iface->childCount(); ++i) names << SwitchNames(iface->child(i));
  return names;
}

// One switch a bit, each one seen and sized: no hidden stand-in for the start bit.
TEST_F(BoardWindowTest, EachStatusBitHasOneSwitchAScreenReaderFinds) {
  BoardWindow& w = Open();
  // At 379H the start switch is bit 7, so "bit 7" is missing from the small ones. At 42H it is bit
  // 2, and that number is the one left out.
  EXPECT_EQ(SwitchNames(Of(&w)),
            (QStringList{"start", "bit 0", "bit 1", "bit 2", "bit 3", "bit 4", "bit 5", "bit 6"}));
  w.AddressItem(0x40)->trigger();
  EXPECT_EQ(SwitchNames(Of(&w)),
            (QStringList{"start", "bit 0", "bit 1", "bit 3", "bit 4", "bit 5", "bit 6", "bit 7"}));
  // The name gives only the bit; the description adds the port, which changes with the address.
  EXPECT_EQ(Of(w.Switch(7))->text(QAccessible::Description), QStringLiteral("42H bit 7"));
  QTest::mousePress(w.Switch(7), Qt::LeftButton, {}, Centre(w.Switch(7)));
  // Bit 7 is an ordinary switch here and must work its own bit, not the start bit.
  EXPECT_EQ(driver->Read(0x42), 0x80);
  clock.Advance(kMinimumHoldMs);
  QTest::mouseRelease(w.Switch(7), Qt::LeftButton, {}, Centre(w.Switch(7)));
  EXPECT_EQ(driver->Read(0x42), 0x00);
}

// Each lamp has a share of the row of its own: a point of the row finds one lamp, the one it
// belongs to. Each readout labels its row.
TEST_F(BoardWindowTest, LampAreasTileTheRowAndReadoutsLabelTheirRows) {
  BoardWindow& w = Open();
  QAccessibleInterface* row = Of(w.Lamps());
  // Accessible rectangles are in screen coordinates, the same ones childAt expects below.
  const QRect rowRect = row->rect();
  int covered = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const QRect area = Lamp(w, bit)->rect();
    EXPECT_TRUE(rowRect.contains(area)) << bit;
    covered += area.width();
    if (bit > 0) {
      // QRect counts its right edge as the last pixel inside, so a neighbour without gap or
      // overlap starts one further on.
      EXPECT_EQ(area.left(), Lamp(w, bit - 1)->rect().right() + 1) << bit;
    }
    EXPECT_EQ(row->childAt(area.center().x(), area.center().y()), Lamp(w, bit)) << bit;
  }
  // Areas that lie inside the row, touch each other and add up to its full width leave no strip at
  // either end.
  EXPECT_EQ(covered, rowRect.width());

  const auto labelOf = [](QAccessibleInterface* iface) -> QAccessibleInterface* {
    // Each relation is a pair whose first part is the labelling interface. Without any the answer
    // is null, which the comparisons below report.
    const auto labels = iface->relations(QAccessible::Label);
    return labels.isEmpty() ? nullptr : labels.front().first;
  };
  EXPECT_EQ(labelOf(row), Of(w.DataByteLabel()));
  EXPECT_EQ(labelOf(Of(w.Switches())), Of(w.StatusByteLabel()));
}

// A port chosen in the menu that cannot be kept (here the settings folder is a file) is told
// once, in the box and on standard error, and the window keeps showing the new port.
TEST_F(BoardWindowTest, AChoiceThatCannotBeKeptIsToldOnce) {
  // A plain file takes the name of the settings folder, so the folder cannot be made and each save
  // fails.
  QFile blocker(dir.filePath(QStringLiteral("orvald")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString path = dir.filePath(QStringLiteral("orvald/lampboard.ini"));
  // Built by hand instead of through Open, which would use a settings path that can be written.
  board = std::make_unique<LampBoard>(recording.get(), path, QString(), &clock);
  window = std::make_unique<BoardWindow>(*board, desktop);
  window->show();
  window->Start();
  testing::internal::CaptureStderr();
  window->AddressItem(0x40)->trigger();
  // This choice cannot be saved either, but it must add neither a second box nor a second line.
  window->ModeItem(SwitchMode::kLatch)->trigger();
  const std::string told = testing::internal::GetCapturedStderr();
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_TRUE(desktop.shown[0].text.startsWith(QStringLiteral("設定を保存できませんでした。\n")));
  EXPECT_TRUE(desktop.shown[0].text.contains(path));
  EXPECT_TRUE(desktop.shown[0].text.contains(QStringLiteral("Not a directory")))
      << desktop.shown[0].text.toStdString();
  EXPECT_EQ(desktop.shown[0].icon, platform::Desktop::Icon::kExclamation);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(told.rfind("lampboard: ", 0), 0u) << told;
  // One line end means one message, kept to a single line.
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
  EXPECT_TRUE(window->AddressItem(0x40)->isChecked());
}

TEST(BoardWindowUnpluggedTest, TellsOnceAndShowsItUnplugged) {
  QTemporaryDir dir;
  FakeDesktop desktop;
  // Without a space the board is unplugged, and the text is what the box must pass on to the user.
  LampBoard board(nullptr, dir.filePath("lampboard.ini"), QStringLiteral("cannot map the file"));
  BoardWindow window(board, desktop);
  window.show();
  window.Start();
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_TRUE(desktop.shown[0].text.contains(QStringLiteral("cannot map the file")));
  EXPECT_EQ(desktop.shown[0].icon, platform::Desktop::Icon::kExclamation);
  EXPECT_FALSE(window.PollTimer()->isActive());
  EXPECT_FALSE(window.StartSwitch()->isEnabled());
  EXPECT_EQ(window.SpaceLabel()->text(), QStringLiteral("未接続"));
  // Dashes stand where a byte would be, since 00H would look like a real reading.
  EXPECT_EQ(window.DataByteLabel()->text(), QStringLiteral("--"));
  // The switch is disabled, so the click must come to nothing; there is no port to write to.
  QTest::mouseClick(window.StartSwitch(), Qt::LeftButton, {},
                    window.StartSwitch()->rect().center());
  EXPECT_EQ(board.StatusByte(), 0);
}

}  // namespace
}  // namespace lampboard
