// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotframe/plotframe_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QExposeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "common/testing/fake_platform.h"
#include "common/testing/row_name.h"
#include "common/testing/window_checks.h"
#include "platform/application.h"
#include "plotframe/drawing_surface.h"

namespace plotframe {
namespace {

using platform::Px;

// Drives the plot window as a user, the window system or a screen reader would, and checks what
// its controls, its surface and its logic hold afterwards. The tests build their own window on a
// fake desktop; after typed text, clicks or sent events they read the result back from the
// widgets, from Logic() or from a grab of the surface. Tests that need focus or exposure show the
// window and wait for that state first; the others work on a window that is never shown. Table
// rows at the end cover the accessible name, role and value of the controls.
const QRgb kGreen = qRgb(0, 128, 0);

class ScaleDemoWindowTest : public testing::Test {
 protected:
  // The test body builds the window after this constructor has run, so the program folder is in
  // place by then.
  ScaleDemoWindowTest() { desktop.programFolder = QStringLiteral(ORVALD_BIN_DIR); }

  // Renders the surface as it would be painted now. RGB32 pixels read back with full alpha, so
  // they compare directly with qRgb() values such as kGreen.
  QImage SurfaceShown(ScaleDemoWindow& window) {
    return window.Sc0()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // A fixture member, so it outlives the window that a test body builds on its stack from it.
  FakeDesktop desktop;
};

TEST_F(ScaleDemoWindowTest, ControlsAsCreated) {
  ScaleDemoWindow window(desktop);
  testing_support::ExpectFixedCyanWindow(window, QStringLiteral("ScaleDemo"),
                                         QStringLiteral("Plotframe"), QSize(Px(4470), Px(3870)),
                                         true);
  EXPECT_EQ(window.Sc0()->objectName(), QStringLiteral("SC0"));
  // The position goes through Px but the size is plain pixels: 251 by 201, the size of the picture
  // it shows.
  EXPECT_EQ(window.Sc0()->geometry(), QRect(Px(30), Px(30), 251, 201));
  EXPECT_EQ(window.Command1(1)->text(), QStringLiteral("描画"));
  EXPECT_EQ(window.Command1(0)->text(), QStringLiteral("END"));
  EXPECT_EQ(window.Command1(1)->geometry(), QRect(Px(3840), Px(2310), Px(555), Px(315)));
  EXPECT_EQ(window.Command1(0)->geometry(), QRect(Px(3840), Px(2670), Px(555), Px(315)));
  // Entry i of these arrays describes Label1(i) and Text1(i). The index order is width, height,
  // left, top, while a ScaleSystem is written left, top, width, height.
  const char* labels[] = {"Scale Width", "Scale Height", "Scale Left", "Scale Top"};
  const int labelLefts[] = {210, 1290, 2340, 3450};
  const int textLefts[] = {180, 1260, 2280, 3420};
  const int textWidths[] = {945, 915, 1035, 945};
  const char* texts[] = {"2000", "1600", "0", "-800"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(window.Label1(i)->text(), QString::fromLatin1(labels[i]));
    EXPECT_EQ(window.Label1(i)->geometry(), QRect(Px(labelLefts[i]), Px(3120), Px(825), Px(405)));
    EXPECT_EQ(window.Label1(i)->font(), platform::UiFont(9.75));
    EXPECT_EQ(window.Text1(i)->geometry(),
              QRect(Px(textLefts[i]), Px(3540), Px(textWidths[i]), Px(285)));
    EXPECT_EQ(window.Text1(i)->text(), QString::fromLatin1(texts[i]));
    EXPECT_EQ(window.Text1(i)->font(), platform::UiFont(9.75));
  }
}

TEST_F(ScaleDemoWindowTest, FocusOnEndAndTabOrder) {
  ScaleDemoWindow window(desktop);
  window.show();
  // focusWidget() is null while no window of the application is active, so the checks below need
  // the activation to have happened.
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(QApplication::focusWidget(), window.Command1(0));
  // The order in which Tab visits the controls, not their index order: the surface and 描画 come
  // between the third and fourth box. Starting from END, the seven steps form a full circle back
  // to END.
  const QWidget* expected[] = {window.Text1(0),    window.Text1(1), window.Text1(2),   window.Sc0(),
                               window.Command1(1), window.Text1(3), window.Command1(0)};
  for (const QWidget* next : expected) {
    // The key goes to whichever control has the focus now, so one wrong step also throws off the
    // steps after it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
  }
}

// The surface draws no focus itself: it shows the platform's focus frame while it has the focus.
// Runs at 1x and 2x.
TEST_F(ScaleDemoWindowTest, TheFocusedSurfaceShowsAFocusMark) {
  ScaleDemoWindow window(desktop);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  testing_support::ExpectFocusMark(window, *window.Command1(0), *window.Sc0());
}

TEST_F(ScaleDemoWindowTest, TypingTheHeightRewritesTheTopBox) {
  ScaleDemoWindow window(desktop);
  // With the old text selected, the first key replaces 1600 instead of adding to it. The box then
  // passes through 1, 10 and 100 before it reads 1000.
  window.Text1(1)->selectAll();
  QTest::keyClicks(window.Text1(1), QStringLiteral("1000"));
  EXPECT_EQ(window.Text1(1)->text(), QStringLiteral("1000"));
  // The top is minus half the height, which puts y = 0 in the middle of the surface: 1000 gives
  // -500, just as the initial 1600 goes with -800.
  EXPECT_EQ(window.Text1(3)->text(), QStringLiteral("-500"));
  EXPECT_EQ(window.Logic().Scale().top, -500.0f);
  // Emptying a box on the way to another value keeps the last valid one.
  window.Text1(0)->clear();
  EXPECT_EQ(window.Logic().Scale().width, 2000.0f);
}

TEST_F(ScaleDemoWindowTest, DrawShowsTheCurveOverThePictureUntilUncovered) {
  ScaleDemoWindow window(desktop);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The picture without any curve, kept as the reference for what the surface shows before, during
  // and after the drawing.
  const QImage picture = window.Logic().Picture();
  ASSERT_EQ(picture.size(), QSize(251, 201));
  QImage shown = SurfaceShown(window);
  EXPECT_EQ(shown.pixel(0, 0), picture.pixel(0, 0));
  // Shows that the picture is not green here to begin with; otherwise the check after the click
  // would prove nothing.
  EXPECT_NE(shown.pixel(25, 135), kGreen);

  window.Command1(1)->click();
  shown = SurfaceShown(window);
  // The curve has y = 276 at x = 200. With the initial scale that is column 200 / 2000 * 251 =
  // 25.1 and row (276 + 800) / 1600 * 201 = 135.2, so pixel (25, 135).
  EXPECT_EQ(shown.pixel(25, 135), kGreen);
  EXPECT_EQ(shown.pixel(0, 0), picture.pixel(0, 0));

  // The window system uncovers the window: the curve is gone, the picture stays.
  QExposeEvent expose(QRegion(window.rect()));
  // sendEvent delivers the expose before it returns, so the next grab already sees its effect. The
  // grabs above repaint the surface too, yet they leave the curve in place; the expose is what
  // removes it.
  QCoreApplication::sendEvent(window.windowHandle(), &expose);
  shown = SurfaceShown(window);
  EXPECT_EQ(shown.pixel(25, 135), picture.pixel(25, 135));
}

// 描画 tells a screen reader that the curve was drawn, and in what coordinate system: the surface's
// description says so, with its change event each time (events only where a reader listens: on X
// with the accessibility bus).
TEST_F(ScaleDemoWindowTest, ScreenReadersHearThatThePlotWasDrawn) {
  ScaleDemoWindow window(desktop);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QAccessibleInterface* surface = QAccessible::queryAccessibleInterface(window.Sc0());
  const QString before = surface->text(QAccessible::Description);
  // Read before the clicks, as it decides at the end whether counting events means anything here.
  const bool listening = testing_support::AccessibleEventLog::Active();
  // Must exist before the first click, or that click's event would be missed.
  const testing_support::AccessibleEventLog log;

  window.Command1(1)->click();
  const QString drawn = surface->text(QAccessible::Description);
  EXPECT_NE(drawn, before);
  EXPECT_TRUE(drawn.contains(QStringLiteral("drawn"))) << drawn.toStdString();
  // The width is taken from the box, so the description has to name the coordinate system in use
  // and not just say that something was drawn.
  EXPECT_TRUE(drawn.contains(QStringLiteral("Scale Width %1").arg(window.Text1(0)->text())))
      << drawn.toStdString();
  window.Command1(1)->click();
  // The skip comes after the checks of the text, which therefore run even where no events are
  // sent.
  if (!listening) GTEST_SKIP() << "the events: Qt tells no screen reader here";
  // Two clicks, two events: the second drawing is announced although the boxes have not changed in
  // between.
  EXPECT_EQ(log.Count(window.Sc0(), QAccessible::DescriptionChanged), 2);
}

TEST_F(ScaleDemoWindowTest, EndEndsTheProgram) {
  ScaleDemoWindow window(desktop);
  window.Command1(0)->click();
  EXPECT_TRUE(desktop.Ended());
}

TEST(ScaleDemoWindowPicture, ShownAtItsOwnSizeCutAtTheEdges) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // One picture larger than the 251 by 201 surface both ways and one smaller both ways.
  for (const QSize size : {QSize(300, 260), QSize(20, 10)}) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
      // Red and green carry the pixel's own column and row, so a picture that is shifted or
      // stretched shows a wrong colour: pixel (250, 200) of the large one must be (250, 200, 77).
      for (int x = 0; x < size.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, 77));
    }
    ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("FRMFULL.BMP")), "BMP"));
    FakeDesktop desktop;
    desktop.programFolder = folder.path();
    ScaleDemoWindow window(desktop);
    const QImage shown = window.Sc0()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(251, 201));
    EXPECT_EQ(shown.pixel(5, 5), picture.pixel(5, 5));
    const QRgb background = platform::ColorFromValue(0x80000005).rgb();
    if (size.width() > 251) {
      // The surface's last pixel still shows the picture's pixel of the same coordinates, so the
      // excess is cut off at the right and bottom and not scaled away.
      EXPECT_EQ(shown.pixel(250, 200), picture.pixel(250, 200));
    } else {
      // (19, 9) is the last pixel of the 20 by 10 picture; from column 20 on the background shows.
      EXPECT_EQ(shown.pixel(19, 9), picture.pixel(19, 9));
      EXPECT_EQ(shown.pixel(20, 5), background);
      EXPECT_EQ(shown.pixel(250, 200), background);
    }
    EXPECT_TRUE(desktop.shown.empty());
  }
}

using PlotframeRow = testing_support::AccessibleRow<ScaleDemoWindow>;

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ScaleDemoAccessible : public ScaleDemoWindowTest,
                            public testing::WithParamInterface<PlotframeRow> {};

TEST_P(ScaleDemoAccessible, ControlTellsItsNameRoleAndValue) {
  ScaleDemoWindow window(desktop);
  testing_support::ExpectAccessible(window, GetParam());
}

// The rows are made before any window exists, so each holds a function that finds its control in
// the window the test builds later. The text boxes are expected to report their initial text as
// their value.
INSTANTIATE_TEST_SUITE_P(
    Controls, ScaleDemoAccessible,
    testing::Values(
        PlotframeRow{"Window", [](ScaleDemoWindow& w) -> QObject* { return &w; }, u"Plotframe",
                     QAccessible::Window, nullptr},
        PlotframeRow{"Text1_0", [](ScaleDemoWindow& w) -> QObject* { return w.Text1(0); },
                     u"Scale Width", QAccessible::EditableText, u"2000"},
        PlotframeRow{"Text1_1", [](ScaleDemoWindow& w) -> QObject* { return w.Text1(1); },
                     u"Scale Height", QAccessible::EditableText, u"1600"},
        PlotframeRow{"Text1_2", [](ScaleDemoWindow& w) -> QObject* { return w.Text1(2); },
                     u"Scale Left", QAccessible::EditableText, u"0"},
        PlotframeRow{"Text1_3", [](ScaleDemoWindow& w) -> QObject* { return w.Text1(3); },
                     u"Scale Top", QAccessible::EditableText, u"-800"},
        PlotframeRow{"SC0", [](ScaleDemoWindow& w) -> QObject* { return w.Sc0(); }, u"描画面",
                     QAccessible::Canvas, nullptr},
        PlotframeRow{"Command1_1", [](ScaleDemoWindow& w) -> QObject* { return w.Command1(1); },
                     u"描画", QAccessible::Button, nullptr}),
    testing_support::RowName{});

// The boxes count whatever they show, however the text got there: a height set through the
// accessibility interface rewrites the top and sets the coordinate system.
TEST_F(ScaleDemoWindowTest, HeightSetThroughTheAccessibilityInterfaceTakesEffect) {
  ScaleDemoWindow window(desktop);
  QAccessibleInterface* height = QAccessible::queryAccessibleInterface(window.Text1(1));
  ASSERT_NE(height, nullptr);
  ASSERT_NE(height->editableTextInterface(), nullptr);
  // Replaces the four characters of "1600" without any key event, so a window that listened to
  // keys alone would miss the change.
  height->editableTextInterface()->replaceText(0, 4, QStringLiteral("1000"));
  EXPECT_EQ(window.Text1(3)->text(), QStringLiteral("-500"));
  EXPECT_EQ(window.Logic().Scale().height, 1000.0f);
  EXPECT_EQ(window.Logic().Scale().top, -500.0f);
}

TEST_F(ScaleDemoWindowTest, ButtonsTellWhatTheyDoInEnglish) {
  ScaleDemoWindow window(desktop);
  testing_support::ExpectButtonsDescribedInEnglish(window);
}

// Text on the window's fixed cyan stays dark under a dark theme; the system-coloured controls
// follow the theme.
TEST_F(ScaleDemoWindowTest, TextsStayReadableUnderADarkTheme) {
  {
    // Declared before the window, so the window is built, checked and destroyed while the dark
    // palette is in force.
    testing_support::DarkPalette dark;
    ScaleDemoWindow window(desktop);
    testing_support::ExpectReadable(window, &window);
  }
  // The buttons and labels in the system's window colours follow a theme switched while the
  // window is open, and so does the surface's background.
  ScaleDemoWindow window(desktop);
  testing_support::ExpectReadableAsThePaletteSwitches(window, &window);
  const testing_support::DarkPalette dark;
  // Lets pending events from the palette change run before the surface's colour is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(window.Sc0()->palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Base));
}

}  // namespace
}  // namespace plotframe
