// SPDX-License-Identifier: GPL-3.0-or-later
// The main window METER with fake ports, desktop and keyboard, and the real file chooser driven
// while it is open modally.
#include "lampmeter/meter_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>

#include "common/testing/fake_platform.h"
#include "common/testing/fake_ports.h"
#include "common/testing/row_name.h"
#include "common/testing/window_checks.h"
#include "lampmeter/chooser_state.h"
#include "lampmeter/dial_widget.h"
#include "lampmeter/open_save_window.h"
#include "lampmeter/tests/wave_file.h"

namespace lampmeter {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// 1000 samples that swing 40 around silence: level 200 at volume 5.
std::vector<uint8_t> Tone(size_t count = 1000) {
  std::vector<uint8_t> data(count);
  // Silence is 128 in 8-bit samples, so the swing of 40 gives 88 at even indexes and 168 at odd
  // ones. Later tests rely on that order when they look at sample 1.
  for (size_t i = 0; i < count; ++i) data[i] = i % 2 ? 168 : 88;
  return data;
}

// Each test gets a fresh window over its own fakes and two wave files on disk, one mono and one
// stereo. The tests reach the engine through the window and read the outcome from the fakes, the
// caption and the engine's state.
class MeterWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    tonePath = folder.Wave(QStringLiteral("tone.wav"), {}, Tone());
    WaveLayout stereo;
    stereo.channels = 2;
    stereoPath = folder.Wave(QStringLiteral("stereo.wav"), stereo, Tone(500));
    previous = QDir::currentPath();
    // The chooser opens in the process's current folder, so this must come before any read item
    // runs. The old folder is remembered first, because TearDown puts it back even when this
    // assertion fails.
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(tonePath).absolutePath()));
    // The caption is later compared with this path as plain text, so both paths are made absolute
    // and cleaned here.
    tonePath = QDir::cleanPath(QFileInfo(tonePath).absoluteFilePath());
    stereoPath = QDir::cleanPath(QFileInfo(stereoPath).absoluteFilePath());
    // The chosen path and the cancel mark live outside the fixture, so a value left by an earlier
    // test would carry over into this one.
    ChosenPath.clear();
    ChooserCancelled = 0;
    window = std::make_unique<MeterWindow>(ports, desktop, keyboard);
    window->show();
    // Mouse and key events are sent to real widgets, so the window has to be on screen first. A
    // failure here makes the test framework skip the test body but still run TearDown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    QDir::setCurrent(previous);
  }

  // Runs the read item; `use` acts on the chooser while it is open modally and must close it.
  void ReadWith(const std::function<void(OpenSaveWindow&)>& use) {
    bool used = false;
    QTimer::singleShot(0, window.get(), [&] {
      OpenSaveWindow* chooser = window->Chooser();
      // A failed assertion leaves only this lambda, not the test. The used flag then stays false
      // and is reported after ReadItem returns.
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(QApplication::activeModalWidget(), chooser);
      used = true;
      use(*chooser);
      // A chooser left open would hang the test.
      if (window->Chooser() && window->Chooser()->isVisible()) {
        ADD_FAILURE() << "the chooser stayed open";
        window->Chooser()->reject();
      }
    });
    window->ReadItem();
    // Without this check a read item that never opened a chooser would pass unnoticed, because
    // none of the expectations in the action would have run.
    EXPECT_TRUE(used);
  }

  static void TypeAndEnter(OpenSaveWindow& chooser, const QString& text) {
    // At opening only the star of "*.WAV" is selected. Typing "tone.wav" straight away would give
    // "tone.wav.WAV", so the whole text is selected and replaced.
    chooser.NameField()->selectAll();
    QTest::keyClicks(chooser.NameField(), text);
    QTest::keyClick(chooser.NameField(), Qt::Key_Return);
  }

  // Finds an entry by its text without the surrounding blanks. A missing entry is recorded as a
  // failure but gives row 0, so the caller still goes on with the first entry.
  static int Row(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->text().trimmed() == text) return i;
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
    return 0;
  }

  WaveFolder folder;
  QString tonePath, stereoPath, previous;
  MemoryPorts ports;
  FakeDesktop desktop;
  FakeKeyboard keyboard{0};
  // Declared after the fakes it was built with, so that it is destroyed before them; TearDown
  // normally releases it earlier still.
  std::unique_ptr<MeterWindow> window;
};

TEST_F(MeterWindowTest, StartState) {
  EXPECT_EQ(window->windowTitle(), u"LAMPMETER");
  EXPECT_EQ(window->centralWidget()->size(), QSize(168, 190));
  EXPECT_EQ(window->SpeedScroll()->value(), 64);
  EXPECT_EQ(window->VolumeScroll()->value(), 5);
  EXPECT_EQ(window->Engine().State().BarPatterns[8], 255);
  EXPECT_EQ(window->Engine().State().AddressTable[4], 0x378);
  EXPECT_FALSE(window->Timer1().isActive());
  EXPECT_FALSE(window->Timer2().isActive());
  EXPECT_EQ(window->Timer1().interval(), 20);
  EXPECT_EQ(window->Timer2().interval(), 100);
  EXPECT_EQ(window->Timer1().timerType(), Qt::PreciseTimer);
  EXPECT_EQ(window->Timer2().timerType(), Qt::PreciseTimer);
  EXPECT_NE(window->Surface().Image(), window->Surface().BareImage());  // the rest needle
  // The Tab walk further down starts from this button, so its expected order depends on END0
  // having the focus at the start.
  EXPECT_EQ(QApplication::focusWidget(), window->EndButton());

  struct Bar {
    QScrollBar* bar;
    int minimum, maximum, small, large;
  };
  for (const Bar& b :
       {Bar{window->VolumeScroll(), 1, 10, 1, 2}, Bar{window->SpeedScroll(), 1, 256, 2, 4}}) {
    SCOPED_TRACE(b.bar->objectName().toStdString());
    EXPECT_EQ(b.bar->minimum(), b.minimum);
    EXPECT_EQ(b.bar->maximum(), b.maximum);
    EXPECT_EQ(b.bar->singleStep(), b.small);
    EXPECT_EQ(b.bar->pageStep(), b.large);
    EXPECT_EQ(b.bar->orientation(), Qt::Horizontal);
  }

  // Places in pixels at 15 twips a pixel.
  struct Place {
    const char* name;
    QRect rect;
  };
  for (const Place& p :
       {Place{"VU", {4, 4, 161, 103}}, Place{"Label1(0)", {4, 120, 51, 17}},
        Place{"VolumeScroll", {60, 122, 103, 13}}, Place{"Label1(1)", {2, 140, 53, 17}},
        Place{"SpeedScroll", {60, 142, 103, 13}}, Place{"Start", {68, 164, 51, 21}},
        Place{"END0", {128, 164, 37, 21}}}) {
    // Controls are looked up by object name, parentheses included, so renaming one breaks this
    // table. The rectangles are relative to the control's parent, not to the screen.
    auto* control = window->centralWidget()->findChild<QWidget*>(QString::fromLatin1(p.name));
    ASSERT_NE(control, nullptr) << p.name;
    EXPECT_EQ(control->geometry(), p.rect) << p.name;
  }
  auto* volume = window->findChild<QLabel*>(QStringLiteral("Label1(0)"));
  EXPECT_EQ(volume->text(), u" Volume");
  EXPECT_DOUBLE_EQ(volume->font().pointSizeF(), 9.75);

  // Tab order from END0, then round again.
  std::vector<QWidget*> order;
  // There are five stops, so the sixth Tab shows that the order wraps round to the start button.
  // Each key goes to whatever holds the focus by then, because the previous Tab has moved it.
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(order, (std::vector<QWidget*>{window->StartButton(), window->Dial(),
                                          window->VolumeScroll(), window->SpeedScroll(),
                                          window->EndButton(), window->StartButton()}));

  EXPECT_EQ(window->FileItem(1)->text(), u"読込(&R)");
  EXPECT_FALSE(window->FileItem(2)->isEnabled());
  EXPECT_TRUE(window->FileItem(4)->isSeparator());
  EXPECT_EQ(window->FileItem(5)->text(), u"終了(&X)");
  // Index 2 is left out because the menu has no action there, which the null check below confirms.
  // Of the others only index 0 is marked at the start.
  for (int index : {0, 1, 3, 4, 5}) {
    EXPECT_TRUE(window->AddressAction(index)->isCheckable());
    EXPECT_EQ(window->AddressAction(index)->isChecked(), index == 0) << index;
  }
  EXPECT_EQ(window->AddressAction(2), nullptr);
  EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(MeterWindowTest, TheBarsKeysMoveTheValueByTheirSmallAndLargeSteps) {
  struct Row {
    const char* bar;
    Qt::Key key;
    int expected;
  };
  // Expected values count from 5 for volume and 64 for speed. Right adds the small step, 5 + 1 = 6
  // and 64 + 2 = 66; Page Down adds the large one, 5 + 2 = 7 and 64 + 4 = 68. Home and End go to
  // the limits.
  const Row rows[] = {
      {"VolumeScroll", Qt::Key_Right, 6},    {"VolumeScroll", Qt::Key_Left, 4},
      {"VolumeScroll", Qt::Key_Down, 6},     {"VolumeScroll", Qt::Key_Up, 4},
      {"VolumeScroll", Qt::Key_PageDown, 7}, {"VolumeScroll", Qt::Key_PageUp, 3},
      {"VolumeScroll", Qt::Key_Home, 1},     {"VolumeScroll", Qt::Key_End, 10},
      {"SpeedScroll", Qt::Key_Right, 66},    {"SpeedScroll", Qt::Key_Left, 62},
      {"SpeedScroll", Qt::Key_PageDown, 68}, {"SpeedScroll", Qt::Key_PageUp, 60},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.bar) + " key " + std::to_string(row.key));
    QScrollBar* bar = QString::fromLatin1(row.bar) == u"VolumeScroll" ? window->VolumeScroll()
                                                                      : window->SpeedScroll();
    // The bar is put back before each key, so the rows do not build on one another and may stand
    // in any order.
    bar->setValue(bar == window->VolumeScroll() ? 5 : 64);
    bar->setFocus();
    QTest::keyClick(bar, row.key);
    EXPECT_EQ(bar->value(), row.expected);
  }
}

TEST_F(MeterWindowTest, StartWithNoFileShowsTheMessageAndEndsTheProgram) {
  // The caption is still the program's title here, as no file has been read, and the start action
  // goes by the caption.
  QTest::mouseClick(window->StartButton(), Qt::LeftButton);
  EXPECT_EQ(desktop.Texts(),
            std::vector<QString>{QStringLiteral("ファイルが指定されていません。")});
  EXPECT_TRUE(desktop.Ended());
  EXPECT_FALSE(window->Timer1().isActive());
}

TEST_F(MeterWindowTest, AMonoFileIsChosenAndLoadedInEachOfTheThreeWays) {
  const std::vector<std::pair<const char*, std::function<void(OpenSaveWindow&)>>> ways = {
      {"typing its name and Enter",
       [](OpenSaveWindow& c) { TypeAndEnter(c, QStringLiteral("tone.wav")); }},
      {"selecting it and Enter",
       [](OpenSaveWindow& c) {
         QListWidget* list = c.FileList();
         const QPoint at = list->visualItemRect(list->item(Row(list, "tone.wav"))).center();
         // An item view takes its mouse events through its viewport, and the item's rectangle is
         // in viewport coordinates, so the click goes there and not to the list itself.
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
         EXPECT_EQ(c.NameField()->text(), u"tone.wav");
         QTest::keyClick(list, Qt::Key_Return);
       }},
      {"double-clicking it",
       [](OpenSaveWindow& c) {
         QListWidget* list = c.FileList();
         const QPoint at = list->visualItemRect(list->item(Row(list, "tone.wav"))).center();
         // On a real desktop a double-click is preceded by an ordinary press and release, so a
         // single click is sent first.
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
         QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
       }},
  };
  for (const auto& [name, choose] : ways) {
    SCOPED_TRACE(name);
    // Caption and data length are wiped before each way. Otherwise the second and third ways would
    // pass on what the first one had loaded.
    window->setWindowTitle(QStringLiteral("LAMPMETER"));
    window->Engine().State().DataLength = 0;
    ReadWith([&](OpenSaveWindow& chooser) {
      EXPECT_EQ(chooser.windowTitle(), u"読込");
      EXPECT_EQ(chooser.NameField()->text(), u"*.WAV");
      EXPECT_EQ(chooser.Logic().FileNames(), QStringList({"stereo.wav", "tone.wav"}));
      choose(chooser);
    });
    EXPECT_EQ(window->windowTitle(), tonePath);
    EXPECT_EQ(window->Engine().State().DataLength, 1000);
    // Sample 1 has an odd index and so must be 168. Data stored one byte out of place would show
    // 88 here.
    EXPECT_EQ(window->Engine().State().Samples[1], 168);
    EXPECT_EQ(ChooserCancelled, 0);
    // The window gives out a chooser only while the read item runs, so a pointer to it must not be
    // kept beyond that.
    EXPECT_EQ(window->Chooser(), nullptr);
  }
  EXPECT_TRUE(desktop.shown.empty());
  QTest::mouseClick(window->StartButton(), Qt::LeftButton);
  EXPECT_TRUE(window->Timer1().isActive());
  EXPECT_EQ(window->Engine().State().SpeedSetting, 64);
  EXPECT_FALSE(desktop.Ended());
}

// The name field opens with its "*" selected: typing a name's stem gives "tone.WAV", which picks
// the stored "tone.wav", so that the caption passes the start action's lower-case test.
TEST_F(MeterWindowTest, TypingOverTheSelectedStarChoosesTheStoredLowerCaseName) {
  ReadWith([](OpenSaveWindow& c) {
    // Unlike TypeAndEnter this selects nothing first, because the selection the chooser itself
    // makes at opening is what is being tested.
    QTest::keyClicks(c.NameField(), QStringLiteral("tone"));
    EXPECT_EQ(c.NameField()->text(), u"tone.WAV");
    QTest::keyClick(c.NameField(), Qt::Key_Return);
  });
  EXPECT_EQ(window->windowTitle(), tonePath);
  QTest::mouseClick(window->StartButton(), Qt::LeftButton);
  EXPECT_TRUE(window->Timer1().isActive());
  EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(MeterWindowTest, AStereoFileChangesTheCaptionAndTheOldDataPlays) {
  // The mono file is loaded first so that there is old data to keep when the stereo one is
  // refused.
  ReadWith([](OpenSaveWindow& c) { TypeAndEnter(c, QStringLiteral("tone.wav")); });
  ReadWith([](OpenSaveWindow& c) { TypeAndEnter(c, QStringLiteral("stereo.wav")); });
  EXPECT_EQ(desktop.Texts(), std::vector<QString>{QStringLiteral("ファイルはステレオです")});
  EXPECT_EQ(window->windowTitle(), stereoPath);
  // The stereo file holds only 500 data bytes, so a length of 1000 shows that the mono samples
  // were not replaced.
  EXPECT_EQ(window->Engine().State().DataLength, 1000);

  const QImage rest = window->Surface().Image();
  QTest::mouseClick(window->StartButton(), Qt::LeftButton);
  ASSERT_TRUE(window->Timer1().isActive());
  // Playback moves on by the speed setting at every tick, so at 64 the position reaches 128 after
  // two ticks of 20 ms. The macro keeps the event loop running, without which the timer would not
  // fire; two seconds leave room for a slow machine.
  QTRY_VERIFY_WITH_TIMEOUT(window->Engine().State().PlayPosition >= 128, 2000);
  EXPECT_NE(window->Surface().Image(), rest);  // the needle moved over the tone's level
}

TEST_F(MeterWindowTest, CancelAndEscLeaveCaptionAndDataAsTheyWere) {
  ReadWith([](OpenSaveWindow& c) { TypeAndEnter(c, QStringLiteral("tone.wav")); });
  for (const char* way : {"cancel", "esc"}) {
    SCOPED_TRACE(way);
    ReadWith([&](OpenSaveWindow& c) {
      // Another name is left in the field on purpose, so that leaving the chooser has something to
      // discard.
      QTest::keyClicks(c.NameField(), QStringLiteral("stereo.wav"));
      if (std::string(way) == "cancel") {
        QTest::mouseClick(c.CancelButton(), Qt::LeftButton);
      } else {
        QTest::keyClick(c.NameField(), Qt::Key_Escape);
      }
    });
    EXPECT_EQ(window->windowTitle(), tonePath);
    EXPECT_EQ(window->Engine().State().DataLength, 1000);
    EXPECT_EQ(ChooserCancelled, 0);  // set back once the caller has read it
  }
  EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(MeterWindowTest, PlaybackAndThePollGoOnWhileTheChooserIsOpen) {
  ReadWith([](OpenSaveWindow& c) { TypeAndEnter(c, QStringLiteral("tone.wav")); });
  window->SpeedScroll()->setValue(2);  // 500 ticks: longer than the chooser stays open
  // Address item 4 is accepted and switches on the polling timer. It also sets the port 0x378 to
  // which the writes at the end of the test must go.
  window->AddressItemClicked(4);
  ASSERT_TRUE(window->Timer2().isActive());
  QTest::mouseClick(window->StartButton(), Qt::LeftButton);
  ReadWith([&](OpenSaveWindow& c) {
    const int32_t before = window->Engine().State().PlayPosition;
    const size_t polls = ports.reads.size();
    // In 250 ms the 20 ms timer fires about 12 times, moving 2 samples each time, some 24 in all;
    // asking for more than 10 allows for delays. The 100 ms poll fires about twice in the same
    // time.
    QTest::qWait(250);
    EXPECT_GT(window->Engine().State().PlayPosition, before + 10);
    EXPECT_GT(ports.reads.size(), polls);
    c.reject();
  });
  EXPECT_TRUE(window->Timer1().isActive());
  ASSERT_FALSE(ports.writes.empty());
  EXPECT_EQ(ports.writes.back().port, 0x378);
}

TEST_F(MeterWindowTest, EachWayOfEndingEndsAtOnceAndStopsTheTimers) {
  // The lambdas look up the window when they are called, not when the table is built, so each acts
  // on the window made for its own pass of the loop.
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"close box", [&] { window->close(); }},
      {"END0", [&] { QTest::mouseClick(window->EndButton(), Qt::LeftButton); }},
      {"exit item", [&] { window->FileItem(5)->trigger(); }},
      {"Enter on the focused END0", [&] { QTest::keyClick(window->EndButton(), Qt::Key_Return); }},
  };
  for (const auto& [name, end] : ways) {
    SCOPED_TRACE(name);
    // The new window is built before the assignment destroys the old one, so for a moment both
    // exist over the same fakes.
    window = std::make_unique<MeterWindow>(ports, desktop, keyboard);
    window->show();
    // The count is cleared after the previous window has gone, so that nothing from its closing is
    // counted for this way of ending.
    desktop.endCalls = 0;
    // A data length and a path in the caption stand in for a loaded file, which lets playback
    // start without going through the chooser.
    window->Engine().State().DataLength = 1000;
    window->setWindowTitle(tonePath);
    QTest::mouseClick(window->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(window->Timer1().isActive());
    end();
    // Exactly one call is expected, also where ending the program and closing the window could
    // each ask for it.
    EXPECT_EQ(desktop.endCalls, 1);
    EXPECT_FALSE(window->Timer1().isActive());
    EXPECT_FALSE(window->Timer2().isActive());
  }
  EXPECT_TRUE(desktop.Texts().empty());
}

TEST_F(MeterWindowTest, TheAddressMenuMirrorsTheAcceptedChoice) {
  window->AddressItemClicked(1);  // a PC-98 port on a DOS/V keyboard: refused
  EXPECT_TRUE(window->AddressAction(0)->isChecked());
  EXPECT_FALSE(window->AddressAction(1)->isChecked());
  // Triggering a checkable action can change its mark by itself, so the marks have to be set again
  // from the choice that was accepted. Here the mark must move from item 0 to item 4.
  window->AddressAction(4)->trigger();
  EXPECT_TRUE(window->AddressAction(4)->isChecked());
  EXPECT_FALSE(window->AddressAction(0)->isChecked());
  EXPECT_EQ(window->Engine().State().PortAddress, 0x378);
  EXPECT_TRUE(window->Timer2().isActive());
  window->AddressAction(4)->trigger();  // a second click keeps the mark
  EXPECT_TRUE(window->AddressAction(4)->isChecked());
  // The single message comes from the refused item 1; neither click on item 4 adds one.
  EXPECT_EQ(desktop.shown.size(), 1u);
}

// --- what a screen reader is told ---

struct AccessibleRow {
  const char* name;
  // A function and not a pointer, because the rows are made before any window exists; each test
  // passes in its own window.
  std::function<QObject*(MeterWindow&)> control;
  QString accessibleName;
  QAccessible::Role role;
  QVariant value;  // invalid: the control has no value
};

class MeterAccessibilityTest : public MeterWindowTest,
                               public testing::WithParamInterface<AccessibleRow> {};

TEST_P(MeterAccessibilityTest, NamesRoleAndValue) {
  const AccessibleRow& row = GetParam();
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row.control(*window));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->text(QAccessible::Name), row.accessibleName);
  EXPECT_EQ(face->role(), row.role);
  QAccessibleValueInterface* value = face->valueInterface();
  // A row without a value demands that the control offers no value interface at all, not merely an
  // empty value.
  if (!row.value.isValid()) {
    EXPECT_EQ(value, nullptr);
    return;
  }
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), row.value.toInt());
}

// The bars' values 5 and 64 are their settings at start and the dial's 0 is its level at rest, so
// a change to a starting value must be made here too.
INSTANTIATE_TEST_SUITE_P(
    Controls, MeterAccessibilityTest,
    testing::Values(AccessibleRow{"Window",
                                  [](MeterWindow& w) -> QObject* { return &w; },
                                  QStringLiteral("LAMPMETER"),
                                  QAccessible::Window,
                                  {}},
                    AccessibleRow{"VolumeBar",
                                  [](MeterWindow& w) -> QObject* { return w.VolumeScroll(); },
                                  QStringLiteral("Volume"), QAccessible::ScrollBar, 5},
                    AccessibleRow{"SpeedBar",
                                  [](MeterWindow& w) -> QObject* { return w.SpeedScroll(); },
                                  QStringLiteral("Speed"), QAccessible::ScrollBar, 64},
                    AccessibleRow{"DialAtRest", [](MeterWindow& w) -> QObject* { return w.Dial(); },
                                  QStringLiteral("VU"), QAccessible::ProgressBar, 0},
                    AccessibleRow{"StartButton",
                                  [](MeterWindow& w) -> QObject* { return w.StartButton(); },
                                  QStringLiteral("start"),
                                  QAccessible::Button,
                                  {}},
                    AccessibleRow{"EndButton",
                                  [](MeterWindow& w) -> QObject* { return w.EndButton(); },
                                  QStringLiteral("END"),
                                  QAccessible::Button,
                                  {}}),
    testing_support::RowName());

// A screen reader speaks the meter's value as a percentage of its range: the value is the
// level in percent of the full scale, and the description names that range.
TEST_F(MeterWindowTest, TheDialReportsTheLevelItShowsAndSaysWhatItIs) {
  QAccessibleInterface* dial = QAccessible::queryAccessibleInterface(window->Dial());
  ASSERT_NE(dial, nullptr);
  QAccessibleValueInterface* value = dial->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 100);
  const QString description = dial->text(QAccessible::Description);
  // The expected words are built from the limits the dial itself reports, so description and range
  // cannot drift apart unnoticed.
  EXPECT_TRUE(description.contains(QStringLiteral("from %1 to %2 percent")
                                       .arg(value->minimumValue().toInt())
                                       .arg(value->maximumValue().toInt())))
      << description.toStdString();

  // A meter, read only, whose only action is taking the focus.
  EXPECT_TRUE(dial->state().readOnly);
  ASSERT_NE(dial->actionInterface(), nullptr);
  EXPECT_EQ(dial->actionInterface()->actionNames(),
            QStringList{QAccessibleActionInterface::setFocusAction()});

  // The tone swings 40 around silence: level 200 of 255 at volume 5, 78 percent.
  ChosenPath = tonePath;
  window->setWindowTitle(tonePath);
  // The engine is driven by hand in its working order: load from the chosen path, start, then one
  // tick. No chooser or timer is needed, and the level is that of exactly one tick.
  window->Engine().LoadWave();
  window->Engine().StartAction();
  window->Engine().PlaybackTick();
  ASSERT_EQ(std::lround(window->Dial()->Level()), 200);
  // 200 * 100 / 255 is 78.4, which is rounded to 78.
  EXPECT_EQ(value->currentValue().toInt(), 78);
  EXPECT_EQ(dial->text(QAccessible::Value), QStringLiteral("78"));
}

TEST_F(MeterWindowTest, ButtonsTellWhatTheyDoInEnglish) {
  testing_support::ExpectButtonsDescribedInEnglish(*window);
}

// What a listening screen reader is told (on X with the accessibility bus; skipped offscreen): the
// window's new name when the title becomes the file's path, and each new level of the dial once,
// though every tick asks the dial to tell it.
TEST_F(MeterWindowTest, ScreenReadersHearTheNewTitleAndEachNewLevelOnce) {
  if (!testing_support::AccessibleEventLog::Active()) {
    GTEST_SKIP() << "Qt tells no screen reader here";
  }
  // The log has to exist before the title changes, or the first event would be missed.
  const testing_support::AccessibleEventLog log;
  ChosenPath = tonePath;
  window->setWindowTitle(tonePath);
  EXPECT_EQ(log.Count(window.get(), QAccessible::NameChanged), 1);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->text(QAccessible::Name), tonePath);

  window->Engine().LoadWave();
  window->Engine().StartAction();
  std::vector<int> levels;
  // Six ticks at speed 64 use 384 of the 1000 samples, so the tone does not run out within the
  // loop.
  for (int tick = 0; tick < 6; ++tick) {
    window->Engine().PlaybackTick();
    window->Dial()->LevelChanged();
    levels.push_back(static_cast<int>(std::lround(window->Dial()->Level() * 100 / 255)));
  }
  int changes = 0;
  // The first level is compared with 0, the dial at rest, and each later one with the level before
  // it. Six readings of 78 therefore count as one change.
  for (size_t i = 0; i < levels.size(); ++i) changes += levels[i] != (i == 0 ? 0 : levels[i - 1]);
  EXPECT_EQ(changes, 1) << "the tone's level stays at 200";
  EXPECT_EQ(log.Count(window->Dial(), QAccessible::ValueChanged), changes);
}

// The dial and the bars draw no focus themselves: each shows the platform's focus frame while it
// has the focus, and the window is as before once the focus is back on END. Runs at 1x and 2x.
TEST_F(MeterWindowTest, TheFocusedDialAndBarsShowAFocusMark) {
  // Keyboard focus takes effect only in the active window, so the focus marks cannot be compared
  // before it is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  for (QWidget* control : std::initializer_list<QWidget*>{window->Dial(), window->VolumeScroll(),
                                                          window->SpeedScroll()}) {
    SCOPED_TRACE(control->objectName().toStdString());
    testing_support::ExpectFocusMark(*window, *window->EndButton(), *control);
  }
}

// The dial promises to paint every pixel it covers (it is opaque to the repaint manager): the
// window drawn on a colour it never shows leaves none of that colour inside the dial, at
// fractional densities too (the 150% run), before playback and after a tick.
TEST_F(MeterWindowTest, TheDialPaintsEveryPixelItCovers) {
  const DialWidget& dial = *window->Dial();
  const double ratio = window->devicePixelRatioF();
  // The device pixels wholly inside the dial, where it sits in the window.
  const QRectF logical(dial.mapTo(window.get(), QPoint(0, 0)), dial.size());
  // Edges are rounded inwards so that pixels the dial covers only in part are left out. With a
  // left edge of 4 and a width of 161 at 1.5, the columns run from 6 to 246: the right edge lies
  // at 247.5, which is floored to 247, and QRect counts its last column as inside.
  const QRect inside(QPoint(static_cast<int>(std::ceil(logical.left() * ratio)),
                            static_cast<int>(std::ceil(logical.top() * ratio))),
                     QPoint(static_cast<int>(std::floor(logical.right() * ratio)) - 1,
                            static_cast<int>(std::floor(logical.bottom() * ratio)) - 1));
  const QColor unpainted(255, 0, 255);
  const auto leftUnpainted = [&] {
    // One logical pixel is added each way so that rounding at a fractional density does not make
    // the canvas smaller than the window.
    QImage canvas(QSize(window->width() + 1, window->height() + 1) * ratio, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(unpainted);
    // DrawChildren alone leaves out the window's own background, which could otherwise paint over
    // the marker colour and hide a gap.
    window->render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    QRect left;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      for (int x = inside.left(); x <= inside.right(); ++x) {
        if (canvas.pixelColor(x, y) == unpainted) left |= QRect(x, y, 1, 1);
      }
    }
    // The result is the bounding box of all unpainted pixels, moved to count from the dial's
    // corner for the failure message. With none found it stays a null rectangle, as moving does
    // not change its size.
    return left.translated(-inside.topLeft());
  };
  QRect left = leftUnpainted();
  EXPECT_TRUE(left.isNull()) << "at " << ratio << ": rows " << left.top() << " to " << left.bottom()
                             << ", columns " << left.left() << " to " << left.right()
                             << " of the dial";
  ChosenPath = tonePath;
  window->setWindowTitle(tonePath);
  window->Engine().LoadWave();
  window->Engine().StartAction();
  // The needle has moved by now, so the second drawing covers the dial as it looks during
  // playback.
  window->Engine().PlaybackTick();
  left = leftUnpainted();
  EXPECT_TRUE(left.isNull()) << "after a tick at " << ratio << ": rows " << left.top() << " to "
                             << left.bottom();
}

// --- a dark theme ---

// The cyan ground is fixed, so its text must not follow a dark theme to a light colour; the
// labels, in the system's own window colours, follow the theme, also one switched while the
// window is open.
TEST_F(MeterWindowTest, TextOnTheFixedCyanStaysBlackUnderADarkTheme) {
  // The theme is read anew at each call, so the same check serves the light palette, the dark one
  // and the return to light.
  const auto expectLabelsInTheSystemColours = [](const MeterWindow& w) {
    const QPalette theme = QApplication::palette();
    const QPalette client = w.centralWidget()->palette();
    EXPECT_EQ(client.color(QPalette::Window), QColor(128, 255, 255));
    EXPECT_EQ(client.color(QPalette::WindowText), QColor(Qt::black));
    for (const char* name : {"Label1(0)", "Label1(1)"}) {
      SCOPED_TRACE(name);
      const auto* label = w.findChild<QLabel*>(QString::fromLatin1(name));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->palette().color(QPalette::Window), theme.color(QPalette::Base));
      EXPECT_EQ(label->palette().color(QPalette::WindowText), theme.color(QPalette::Text));
    }
  };
  {
    const testing_support::DarkPalette dark;
    // This window is built while the dark palette is already in force; the one from SetUp below
    // sees the palette change while it is open. The two reach their colours by different paths.
    MeterWindow themed(ports, desktop, keyboard);
    expectLabelsInTheSystemColours(themed);
  }
  MeterWindow& w = *window;
  {
    const testing_support::DarkPalette dark;
    // Events are processed first so that the open window has taken in the new palette before its
    // colours are read.
    QCoreApplication::processEvents();
    SCOPED_TRACE("switched to dark");
    expectLabelsInTheSystemColours(w);
  }
  // The dark palette ended with the block above, and the open window needs another round of events
  // to take the old colours back.
  QCoreApplication::processEvents();
  SCOPED_TRACE("switched back");
  expectLabelsInTheSystemColours(w);
  testing_support::ExpectReadableAsThePaletteSwitches(w, w.centralWidget());
}

}  // namespace
}  // namespace lampmeter
