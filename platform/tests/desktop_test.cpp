// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of the platform layer: message boxes, ending the program, placing windows and
// colours. Runs on the offscreen platform.
#include "platform/desktop.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>

#include "common/testing/window_checks.h"
#include "platform/application.h"
#include "platform/contrast.h"
#include "platform/window_fit.h"

namespace {

// One application for the whole run, destroyed at the end so that Qt releases what it holds.
class AppEnvironment : public testing::Environment {
 public:
  void TearDown() override { delete app; }
  QApplication* app = nullptr;
};

AppEnvironment* const appEnvironment =
    static_cast<AppEnvironment*>(testing::AddGlobalTestEnvironment(new AppEnvironment));

QApplication& App() {
  static int argc = 1;
  static char name[] = "platform_desktop_tests";
  static char* argv[] = {name, nullptr};
  if (!appEnvironment->app) {
    appEnvironment->app = new QApplication(argc, argv);
    platform::SetUpApplication(QStringLiteral("modelguess"));
  }
  return *appEnvironment->app;
}

class DesktopTest : public testing::Test {
 protected:
  void SetUp() override { App(); }

  // Runs inspect on the message box once it is open, from inside its own event loop.
  static void WhenBoxOpens(std::function<void(QMessageBox&)> inspect) {
    QTimer::singleShot(0, [inspect] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) {
        ADD_FAILURE() << "no message box open";
        return;
      }
      inspect(*box);
    });
  }
};

TEST_F(DesktopTest, InformShowsTitleTextAndIcon) {
  platform::QtDesktop desktop;
  for (const auto icon : {platform::Desktop::Icon::kNone, platform::Desktop::Icon::kExclamation}) {
    bool seen = false;
    WhenBoxOpens([&](QMessageBox& box) {
      seen = true;
      EXPECT_EQ(box.windowTitle(), QStringLiteral("modelguess"));
      EXPECT_EQ(box.text(), QStringLiteral("機種はPC98だと思います。<b>"));
      EXPECT_EQ(box.textFormat(), Qt::PlainText);
      EXPECT_EQ(box.icon(), icon == platform::Desktop::Icon::kNone ? QMessageBox::NoIcon
                                                                   : QMessageBox::Warning);
      EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
      box.button(QMessageBox::Ok)->click();
    });
    desktop.Inform(QStringLiteral("機種はPC98だと思います。<b>"), icon);
    EXPECT_TRUE(seen);
  }
}

TEST_F(DesktopTest, AskAnswersWithTheButtonPressed) {
  platform::QtDesktop desktop;
  struct Row {
    const char* name;
    std::function<void(QMessageBox&)> press;
    bool expected;
  };
  const Row rows[] = {
      {"Yes", [](QMessageBox& b) { b.button(QMessageBox::Yes)->click(); }, true},
      {"No", [](QMessageBox& b) { b.button(QMessageBox::No)->click(); }, false},
      {"Escape", [](QMessageBox& b) { b.reject(); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WhenBoxOpens([&](QMessageBox& box) {
      EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
      EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
      row.press(box);
    });
    EXPECT_EQ(desktop.Ask(QStringLiteral("?")), row.expected);
  }
}

// A 5000-character RAVELIO_PORTS filled a message box as wide as the screen with clipped lines:
// the box shows the path shortened in the middle, and standard error gets the whole text.
TEST_F(DesktopTest, ALongPathIsShortenedInTheBoxAndWholeOnStandardError) {
  platform::QtDesktop desktop;
  const QString path =
      QStringLiteral("/home/user/") + QString(5000, u'x') + QStringLiteral("/ports");
  const QString text =
      QStringLiteral("模擬ポートのファイルを使えません。\nThe simulated I/O space ") + path +
      QStringLiteral(" is refused: it is a symbolic link.");
  QString shown;
  QSize size;
  WhenBoxOpens([&](QMessageBox& box) {
    shown = box.text();
    size = box.sizeHint();
    box.button(QMessageBox::Ok)->click();
  });
  testing::internal::CaptureStderr();
  desktop.Inform(text);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown, platform::ShortenLongPaths(text));
  EXPECT_TRUE(shown.contains(QStringLiteral("The simulated I/O space /home/user/xxx")));
  EXPECT_TRUE(shown.contains(QStringLiteral("xxx/ports is refused")));
  EXPECT_LT(size.width(), 800);
  EXPECT_NE(told.find(path.toStdString()), std::string::npos);
}

struct ShortenRow {
  const char* name;
  QString text;
  QString shown;
};

TEST(ShortenLongPaths, KeepsBothEndsOfEachLongPathAndEverythingElse) {
  const QString longPath = QStringLiteral("/a/") + QString(100, u'b') + QStringLiteral("/c.wav");
  const QString longWord = QString(100, u'w');
  const QString face = QString::fromUtf16(u"😀");  // one character in two UTF-16 units
  // The cut would fall between the two units of the face: before it, and after it.
  const QString faceAtTheHead = QString(28, u'x') + face + u'/' + QString(42, u'y');
  const QString faceAtTheTail = QString(41, u'y') + u'/' + face + QString(29, u'x');
  const ShortenRow rows[] = {
      {"ShortPath", QStringLiteral("フォルダ /home/u を読み込めません。"),
       QStringLiteral("フォルダ /home/u を読み込めません。")},
      {"LongPath", QStringLiteral("フォルダ ") + longPath + QStringLiteral(" を\n読み込めません。"),
       QStringLiteral("フォルダ /a/") + QString(26, u'b') + u'…' + QString(24, u'b') +
           QStringLiteral("/c.wav を\n読み込めません。")},
      {"TwoLongPaths", longPath + u' ' + longPath,
       platform::ShortenLongPaths(longPath) + u' ' + platform::ShortenLongPaths(longPath)},
      {"LongWordWithoutASlash", longWord, longWord},
      {"NoHalfCharacterAtTheHead", faceAtTheHead, QString(28, u'x') + u'…' + QString(30, u'y')},
      {"NoHalfCharacterAtTheTail", faceAtTheTail, QString(29, u'y') + u'…' + QString(29, u'x')},
  };
  for (const ShortenRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::ShortenLongPaths(row.text), row.shown);
  }
}

TEST_F(DesktopTest, ProgramFolderHasNoTrailingSlash) {
  const QString folder = platform::QtDesktop().ProgramFolder();
  EXPECT_EQ(folder, QCoreApplication::applicationDirPath());
  EXPECT_FALSE(folder.endsWith(QLatin1Char('/')));
}

TEST_F(DesktopTest, UiFontIsTheMappedJapaneseFont) {
  const QFont font = platform::UiFont(9.75);
  EXPECT_EQ(font.pointSizeF(), 9.75);
  EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("IPAPGothic"));
}

TEST_F(DesktopTest, PlaceWindowFixesClientSizeAndMovesFrame) {
  QWidget window;
  platform::PlaceWindow(window, 1095, 150, 2910, 960);
  EXPECT_EQ(window.size(), QSize(194, 64));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_EQ(window.pos(), QPoint(73, 10));

  QWidget control(&window);
  platform::PlaceControl(control, 60, 60, 2775, 315);
  EXPECT_EQ(control.geometry(), QRect(4, 4, 185, 21));
}

struct FitRow {
  const char* name;
  QRect outer;
  QPoint expected;
};

// On a screen of 640 x 512 at (0, 0): only the axes that stick out move, and just enough.
TEST(FitOnScreen, MovesJustEnoughToBeWhole) {
  const QRect screen(0, 0, 640, 512);
  const FitRow rows[] = {
      {"Fits", {280, 112, 300, 200}, {280, 112}},
      {"FitsExactly", {340, 312, 300, 200}, {340, 312}},
      {"OffTheRight", {280, 112, 444, 290}, {196, 112}},
      {"OffTheBottom", {10, 400, 100, 200}, {10, 312}},
      {"OffTheLeftAndTop", {-40, -10, 100, 100}, {0, 0}},
      {"FarOff", {-200, 3000, 117, 84}, {0, 428}},
      {"WiderThanTheScreen", {50, 20, 700, 100}, {0, 20}},
  };
  for (const FitRow& row : rows) {
    EXPECT_EQ(platform::FitOnScreen(row.outer, screen), row.expected) << row.name;
  }
  EXPECT_EQ(platform::FitOnScreen({1300, 10, 300, 200}, {1280, 0, 1024, 768}), QPoint(1300, 10))
      << "a second screen to the right";
}

// A window placed partly off its screen, as lampboard's place is on a 1280 x 1024 screen at 200%,
// is whole on the screen once shown, frame included, and touches the edge it stuck out of; one
// that fits stays where it was put. The test runs again at 200% with window frames.
TEST_F(DesktopTest, AWindowPartlyOffItsScreenIsMovedJustEnough) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QWidget off;
  platform::PlaceWindow(off, platform::Twips(screen.right() - 100), 1680, 6600, 3780);
  off.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&off));
  QCoreApplication::processEvents();
  EXPECT_TRUE(screen.contains(off.frameGeometry()))
      << off.frameGeometry().x() << "," << off.frameGeometry().y();
  EXPECT_EQ(off.frameGeometry().right(), screen.right());
  EXPECT_EQ(off.frameGeometry().top(), platform::Px(1680));

  // Once shown, the user may put it where they like.
  off.move(screen.right() - 50, 20);
  QCoreApplication::processEvents();
  EXPECT_EQ(off.pos(), QPoint(screen.right() - 50, 20));

  QWidget fits;
  platform::PlaceWindow(fits, 1095, 1395, 2910, 960);
  fits.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fits));
  EXPECT_EQ(fits.frameGeometry().topLeft(), QPoint(73, 93));
}

// Message texts are wrapped between sentences, never inside one, where the screen has room for
// each sentence, also on a narrow screen (640 logical pixels at 200%, and on X).
TEST_F(DesktopTest, MessagesAreNotWrappedInsideASentence) {
  QWidget owner;
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  platform::QtDesktop desktop(&owner);
  const QString texts[] = {
      QStringLiteral("Windowsを起動してから 4294967 秒経過しています。"),
      QStringLiteral("機種はDOSVだと思います。もう一度ｱﾄﾞﾚｽを設定して下さい。機種が不明か、双方向"
                     "仕様ではないと思います。このｱﾄﾞﾚｽで強行突破しますか？"),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    bool seen = false;
    WhenBoxOpens([&](QMessageBox& box) {
      seen = true;
      // On X the window manager's answers come later, and the box sizes itself again on them.
      QTest::qWait(300);
      const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      ASSERT_NE(label, nullptr);
      EXPECT_FALSE(label->wordWrap());
      const QStringList lines = label->text().split(u'\n');
      EXPECT_EQ(lines.join(QString()), text);
      for (const QString& line : lines) {
        EXPECT_TRUE(line.endsWith(u'。') || line.endsWith(u'？')) << line.toStdString();
      }
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(lines.front()));
      EXPECT_LE(box.frameGeometry().width(), box.screen()->availableGeometry().width());
      box.button(QMessageBox::Ok)->click();
    });
    desktop.Inform(text);
    EXPECT_TRUE(seen);
  }
}

TEST(Px, RoundsToNearestPixelBothSigns) {
  const std::pair<int, int> rows[] = {{0, 0},  {7, 0},   {8, 1},    {15, 1},      {1095, 73},
                                      {-7, 0}, {-8, -1}, {-15, -1}, {-1095, -73}, {1635, 109}};
  for (const auto& [twips, px] : rows) EXPECT_EQ(platform::Px(twips), px) << twips;
}

// The window checks judge every text and focus ring by it: a wrong ratio would pass bad colours.
TEST(ContrastRatio, RunsFromOneToTwentyOneInEitherOrder) {
  EXPECT_DOUBLE_EQ(platform::ContrastRatio(Qt::black, Qt::white), 21.0);
  EXPECT_DOUBLE_EQ(platform::ContrastRatio(Qt::white, Qt::black), 21.0);
  EXPECT_DOUBLE_EQ(platform::ContrastRatio(QColor(0x33, 0x66, 0x99), QColor(0x33, 0x66, 0x99)),
                   1.0);
  // #767676 is the lightest grey that reaches 4.5 on white; #777777 just misses it.
  EXPECT_GE(platform::ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.5);
  EXPECT_LT(platform::ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.5);
}

TEST_F(DesktopTest, ColorFromValue) {
  const QPalette palette = QGuiApplication::palette();
  EXPECT_EQ(platform::ColorFromValue(0), QColor(0, 0, 0));
  EXPECT_EQ(platform::ColorFromValue(255), QColor(255, 0, 0));
  EXPECT_EQ(platform::ColorFromValue(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(platform::ColorFromValue(0x00FFFF80), QColor(128, 255, 255));
  EXPECT_EQ(platform::ColorFromValue(0x8080), QColor(128, 128, 0));
  EXPECT_EQ(platform::ColorFromValue(0x80000005u), palette.color(QPalette::Base));
  EXPECT_EQ(platform::ColorFromValue(0x80000008u), palette.color(QPalette::Text));
}

// Ending the program from inside a message box must leave the box's loop and the main loop,
// hide the windows, and keep later events from running. It ends the loops for good, so it is
// the last test.
TEST_F(DesktopTest, EndProgramLeavesNestedLoopsAndRunsNoMoreHandlers) {
  platform::QtDesktop desktop;
  QWidget window;
  window.show();
  bool boxReturned = false;
  bool laterHandlerRan = false;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {
      desktop.EndProgram();
      QTimer::singleShot(0, [&] { laterHandlerRan = true; });
    });
    desktop.Inform(QStringLiteral("open while ending"));
    boxReturned = true;
  });
  EXPECT_EQ(App().exec(), 0);
  EXPECT_TRUE(boxReturned);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(laterHandlerRan);
}

}  // namespace

namespace {

// Draws one menu item of a menu that has checkable items, as the application's style draws it.
QImage MenuItem(QStyleOptionMenuItem::CheckType checkType, bool checked) {
  QStyleOptionMenuItem item;
  item.rect = QRect(0, 0, 160, 22);
  item.text = QStringLiteral("40H(PC98)");
  item.menuItemType = QStyleOptionMenuItem::Normal;
  item.menuHasCheckableItems = true;
  item.checkType = checkType;
  item.checked = checked;
  item.state = QStyle::State_Enabled;
  item.palette = QApplication::palette();
  item.font = QApplication::font();
  item.maxIconWidth = 0;
  QImage image(item.rect.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QApplication::style()->drawControl(QStyle::CE_MenuItem, &item, &painter);
  return image;
}

// Draws a push button as the application's style draws it, with or without the keyboard focus.
QImage PushButton(const QPalette& palette, bool focused) {
  QStyleOptionButton button;
  button.rect = QRect(0, 0, 75, 23);
  button.text = QStringLiteral("OK");
  button.state = QStyle::State_Enabled | QStyle::State_Raised;
  if (focused) button.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
  button.palette = palette;
  button.fontMetrics = QFontMetrics(QApplication::font());
  QImage image(button.rect.size(), QImage::Format_ARGB32);
  image.fill(palette.color(QPalette::Window));
  QPainter painter(&image);
  QApplication::style()->drawControl(QStyle::CE_PushButton, &button, &painter);
  return image;
}

}  // namespace

// The focus of a push button shows as a ring at least two pixels wide on every side, in a colour
// of 3:1 or more against the button's face, under a light and a dark theme alike.
TEST_F(DesktopTest, AFocusedPushButtonShowsAClearRing) {
  for (const auto& [theme, palette] :
       {std::pair{"light", QApplication::palette()},
        std::pair{"dark", testing_support::DarkPalette::Colours()}}) {
    SCOPED_TRACE(theme);
    const QImage plain = PushButton(palette, false);
    const QImage focused = PushButton(palette, true);
    const QColor face = palette.color(QPalette::Button);
    const auto marked = [&](int x, int y) {
      return focused.pixel(x, y) != plain.pixel(x, y) &&
             platform::ContrastRatio(focused.pixelColor(x, y), face) >= 3.0;
    };
    // How many marked pixels lie in a row from the edge inwards, within the outer four.
    const auto depth = [&](QPoint from, QPoint step) {
      int count = 0;
      for (QPoint at = from; count < 4 && focused.rect().contains(at); at += step) {
        count += marked(at.x(), at.y());
      }
      return count;
    };
    const int w = focused.width();
    const int h = focused.height();
    EXPECT_GE(depth({w / 2, 0}, {0, 1}), 2) << "top";
    EXPECT_GE(depth({w / 2, h - 1}, {0, -1}), 2) << "bottom";
    EXPECT_GE(depth({0, h / 2}, {1, 0}), 2) << "left";
    EXPECT_GE(depth({w - 1, h / 2}, {-1, 0}), 2) << "right";
  }
}

// Unchecked items of the address menus show no empty box; a checked item still shows its mark.
TEST_F(DesktopTest, UncheckedMenuItemShowsNoCheckBox) {
  const QImage plain = MenuItem(QStyleOptionMenuItem::NotCheckable, false);
  EXPECT_EQ(MenuItem(QStyleOptionMenuItem::NonExclusive, false), plain);
  EXPECT_NE(MenuItem(QStyleOptionMenuItem::NonExclusive, true), plain);
}
