// SPDX-License-Identifier: GPL-3.0-or-later
#include "keeper/keeper_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/testing/row_name.h"
#include "common/testing/window_checks.h"
#include "keeper/tests/keeper_files.h"
#include "platform/application.h"

namespace keeper {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

using platform::Px;

// Opens the real window on a fake desktop and checks what a user would see and do: layout, typing,
// END, closing, accessibility and dark themes. Each test writes Keeper.ini first if it needs one,
// because the window takes its settings over while it is being built. Afterwards the tests look at
// the widgets, the messages the desktop recorded and the file's bytes. Expected sizes are given in
// twips and turned into pixels here; moves and stored corners use 15 twips to a pixel.
QRect PxRect(int left, int top, int width, int height) {
  return {Px(left), Px(top), Px(width), Px(height)};
}

// Adds nothing to KeeperFolder; it gives these tests a suite name of their own and a base for the
// parameterized ones below.
class FrmKeeperWindow : public KeeperFolder {};

TEST_F(FrmKeeperWindow, OpensWithItsCaptionControlsFontsAndFocus) {
  FrmKeeper w(desktop);
  EXPECT_EQ(w.windowTitle(), "IniFile");
  EXPECT_EQ(w.size(), QSize(Px(1635), Px(900)));
  // Equal minimum and maximum sizes are what stops the user from resizing the window.
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed border";
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);

  EXPECT_EQ(w.Label1()->geometry(), PxRect(90, 90, 1455, 225));
  EXPECT_EQ(w.Label2()->geometry(), PxRect(60, 420, 225, 285));
  EXPECT_EQ(w.Text1()->geometry(), PxRect(360, 390, 675, 330));
  EXPECT_EQ(w.EndButton()->geometry(), PxRect(1080, 390, 465, 345));
  EXPECT_EQ(w.Label2()->text(), "色");
  EXPECT_EQ(w.EndButton()->text(), "END");
  EXPECT_DOUBLE_EQ(w.Label1()->font().pointSizeF(), 9.75);
  EXPECT_DOUBLE_EQ(w.Label2()->font().pointSizeF(), 9.75);
  EXPECT_DOUBLE_EQ(w.Text1()->font().pointSizeF(), 8.25);
  EXPECT_DOUBLE_EQ(w.EndButton()->font().pointSizeF(), 8.25);

  // focusWidget tells which child would get the focus, so this works although the window is never
  // shown here.
  EXPECT_EQ(w.focusWidget(), w.Text1());
  EXPECT_EQ(w.Text1()->nextInFocusChain(), w.EndButton());

  // No file: the defaults.
  EXPECT_EQ(w.pos(), QPoint(Px(1000), Px(1000)));
  EXPECT_EQ(w.Label1()->text(), "???");
  EXPECT_EQ(w.Text1()->text(), "0");
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(0, 0, 0));
}

// A stored place partly off the screen is where the window comes back: no place is corrected.
TEST_F(FrmKeeperWindow, RestoresColourAndAPlacePartlyOffTheScreen) {
  WriteIni("[FORM]\r\nFrmKeeperLeft=-3000\r\nFrmKeeperTop=45000\r\n[System]\r\n" + kColorKeyAnsi +
           "=&HFF\r\n");
  FrmKeeper w(desktop);
  w.show();
  // Waits until the window is on the screen, since the check is about the place it really gets
  // when shown and not just the one it asked for.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // -3000 / 15 = -200 and 45000 / 15 = 3000. frameGeometry is used because the stored corner is
  // the outer one, with the frame.
  EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(-200, 3000));
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_EQ(w.Text1()->text(), "255");
}

TEST_F(FrmKeeperWindow, BadStoredColourOpensOnTheSystemWindowColour) {
  WriteIni("[System]\r\n" + kColorKeyAnsi + "=&HFFFFFFFF\r\n");
  FrmKeeper w(desktop);
  // The expected colour comes from ColorFromValue, since a system colour has no fixed RGB value to
  // compare with. The text box still shows the stored number, so the user can see and mend it.
  EXPECT_EQ(w.palette().color(QPalette::Window), platform::ColorFromValue(0x80000005u));
  EXPECT_EQ(w.Text1()->text(), "-1");
}

TEST_F(FrmKeeperWindow, EndSavesWhereTheUserMovedTheWindow) {
  {
    // The inner block destroys this window before the file is checked and before the next one
    // opens.
    FrmKeeper w(desktop);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.move(-40, 10);
    // The box starts with "0"; without the selection the typed digits would be added to it instead
    // of replacing it.
    w.Text1()->selectAll();
    QTest::keyClicks(w.Text1(), "32896");
    QTest::keyClick(w.EndButton(), Qt::Key_Return);
    EXPECT_TRUE(desktop.Ended());
  }
  // -40 * 15 = -600 takes its sign and 10 * 15 = 150 a blank. 32896 is 0x8080.
  EXPECT_EQ(IniBytes(), SavedFile("-600", " 150", "&H8080"));

  // The first desktop has already ended, so the next start gets a new one on the same folder.
  FakeDesktop next;
  next.programFolder = desktop.programFolder;
  FrmKeeper w(next);
  EXPECT_EQ(w.pos(), QPoint(-40, 10));
  EXPECT_EQ(w.Text1()->text(), "32896");
  EXPECT_EQ(w.Label1()->text(), QStringLiteral("iniﾌｧｲﾙのSample"));
  // In 0x8080 the lowest byte is red and the next is green, each 128, and blue is 0.
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(128, 128, 0));
}

struct LabelCase {
  const char* name;
  const char* stored;  // the sample text's value, as bytes in the file
  const char16_t* shown;
};

// Each row holds text that a label guessing its format would take for markup: tags, a picture, a
// line break.
class FrmKeeperLabel : public FrmKeeperWindow, public testing::WithParamInterface<LabelCase> {};

// Label1 shows the stored text character for character, as a plain label of the same font and
// colours draws it: markup is not interpreted.
TEST_P(FrmKeeperLabel, StoredSampleTextIsDrawnAsWritten) {
  const LabelCase& c = GetParam();
  WriteIni("[Text]\r\n" + kTextKeyAnsi + "=" + c.stored + "\r\n");
  FrmKeeper w(desktop);
  const QString shown = QString::fromUtf16(c.shown);
  // Stops here when the text itself is wrong, as comparing the drawings would then tell nothing.
  ASSERT_EQ(w.Label1()->text(), shown);

  QLabel plain;
  // A QLabel by default guesses whether its text is rich text; the reference must be told not to,
  // or it would interpret the same tags and both could be wrong alike.
  plain.setTextFormat(Qt::PlainText);
  plain.setFont(w.Label1()->font());
  plain.setPalette(w.Label1()->palette());
  // Makes the reference paint its background from the palette; otherwise the pictures could differ
  // in places without text.
  plain.setAutoFillBackground(true);
  plain.setText(shown);
  // Both pictures need the same size, and the same room for the text, before they can be compared
  // pixel by pixel.
  plain.resize(w.Label1()->size());
  EXPECT_EQ(w.Label1()->grab().toImage(), plain.grab().toImage());
}

INSTANTIATE_TEST_SUITE_P(Label, FrmKeeperLabel,
                         testing::Values(LabelCase{"Bold", "<b>bold</b>", u"<b>bold</b>"},
                                         LabelCase{"Font", "<font color=red>\x90\xd4</font>",
                                                   u"<font color=red>赤</font>"},
                                         LabelCase{"Picture", "<img src=\"x.png\">",
                                                   u"<img src=\"x.png\">"},
                                         LabelCase{"Break", "1<br>2", u"1<br>2"}),
                         testing_support::RowName{});

TEST_F(FrmKeeperWindow, ClosingLeavesTheFileByteForByte) {
  // Mixed line ends, a comment, blanks around "=", a lower-case section name and a stray line: any
  // rewriting of the file would tidy at least one of them.
  const std::string before = "; my settings\n[FORM]\nFrmKeeperLeft = 2000 ; moved\r\n[text]\r\n" +
                             kTextKeyAnsi + "=\"quoted\"\r\nextra line\r\n";
  WriteIni(before);
  {
    FrmKeeper w(desktop);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The [text] section is found despite its case, and the quotes around the value are dropped.
    EXPECT_EQ(w.Label1()->text(), "quoted");
    // Leaves an unsaved change in the box, so that a save on closing would have something to
    // write.
    w.Text1()->setText(QStringLiteral("255"));
    EXPECT_TRUE(w.close());
  }
  EXPECT_FALSE(desktop.Ended());
  // Compared after the window's destruction, so a write made while it is torn down would be caught
  // too.
  EXPECT_EQ(IniBytes(), before);
}

TEST_F(FrmKeeperWindow, RefusedColourKeepsTheWindowOpen) {
  FrmKeeper w(desktop);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.Text1()->setText(QStringLiteral("abc"));
  QTest::mouseClick(w.EndButton(), Qt::LeftButton);
  EXPECT_FALSE(desktop.Ended());
  EXPECT_TRUE(w.isVisible());
  // Exactly one message, and the refused text stays in the box for the user to mend.
  EXPECT_EQ(desktop.Texts(), std::vector<QString>{FrmKeeperLogic::NotANumberMessage()});
  EXPECT_EQ(w.Text1()->text(), "abc");
  EXPECT_FALSE(IniExists());
}

using KeeperRow = testing_support::AccessibleRow<FrmKeeper>;

// Each row pairs a way to reach a control in a newly built window with its expected name, role and
// value. The row cannot hold the widget itself, since no window exists when the table is built.
class FrmKeeperAccessible : public FrmKeeperWindow,
                            public testing::WithParamInterface<KeeperRow> {};

TEST_P(FrmKeeperAccessible, ControlTellsItsNameRoleAndValue) {
  FrmKeeper w(desktop);
  testing_support::ExpectAccessible(w, GetParam());
}

// The text box is named by the caption beside it, 色, while its own text "0" is its value. A null
// value marks the rows whose control has none to check.
INSTANTIATE_TEST_SUITE_P(
    Controls, FrmKeeperAccessible,
    testing::Values(KeeperRow{"Window", [](FrmKeeper& w) -> QObject* { return &w; }, u"IniFile",
                              QAccessible::Window, nullptr},
                    KeeperRow{"Text1", [](FrmKeeper& w) -> QObject* { return w.Text1(); }, u"色",
                              QAccessible::EditableText, u"0"},
                    KeeperRow{"Label1", [](FrmKeeper& w) -> QObject* { return w.Label1(); }, u"???",
                              QAccessible::StaticText, nullptr},
                    KeeperRow{"END", [](FrmKeeper& w) -> QObject* { return w.EndButton(); }, u"END",
                              QAccessible::Button, nullptr}),
    testing_support::RowName{});

TEST_F(FrmKeeperWindow, ButtonsTellWhatTheyDoInEnglish) {
  FrmKeeper w(desktop);
  testing_support::ExpectButtonsDescribedInEnglish(w);
}

// The labels on the stored colour keep the system's button colours, so that they follow a dark
// theme whatever colour the window has.
TEST_F(FrmKeeperWindow, TextsStayReadableUnderADarkTheme) {
  // Black, white and a light blue (red 0x80, green and blue 0xFF) as backgrounds, so text that
  // took its colour from only one side would be lost on one of them.
  for (const char* color : {"&H0", "&HFFFFFF", "&HFFFF80"}) {
    SCOPED_TRACE(color);
    WriteIni("[System]\r\n" + kColorKeyAnsi + "=" + color + "\r\n");
    {
      // Declared before the window so that the window is built under the dark palette and is
      // destroyed before the palette goes.
      testing_support::DarkPalette dark;
      FrmKeeper w(desktop);
      testing_support::ExpectReadable(w);
    }
    // The labels follow a theme switched while the window is open.
    FrmKeeper w(desktop);
    // This window is opened after the dark palette's block has ended, so it goes through the
    // switches while already built.
    testing_support::ExpectReadableAsThePaletteSwitches(w);
  }
}

}  // namespace
}  // namespace keeper
