#include "lampboard/lampboard_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/testing/fake_platform.h"
#include "lampboard/board_controls.h"
#include "lampboard/board_drawing.h"
#include "lampboard/tests/manual_clock.h"
#include "lampboard/tests/memory_io_space.h"

namespace lampboard {
namespace {

// Counts the paint events a widget gets.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The board on a temporary shared I/O space, and a second opening of the same file that plays the
// part of the program driving the port.
class BoardWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    spacePath = dir.filePath(QStringLiteral("ravelio-ports"));
    QString error;
    shared = OpenSharedIoSpace(error, spacePath);
    driver = OpenSharedIoSpace(error, spacePath);
    ASSERT_TRUE(shared && driver) << error.toStdString();
    recording = std::make_unique<RecordingIoSpace>(*shared);
  }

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
    return QTest::qWaitFor([&] { return window->Lamps()->Byte() == value; }, 2000);
  }

  static QPoint Centre(QWidget* widget) { return widget->rect().center(); }

  void ExpectNoDataWrites() {
    for (const auto& w : recording->writes) {
      EXPECT_EQ(w.port, board->StatusPort())
          << "wrote " << int(w.value) << " to port 0x" << std::hex << w.port;
    }
  }

  QTemporaryDir dir;
  QString spacePath;
  std::unique_ptr<IoSpace> shared;
  std::unique_ptr<IoSpace> driver;
  std::unique_ptr<RecordingIoSpace> recording;
  FakeDesktop desktop;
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
  for (const Row& row : {Row{0x01, "01H"}, Row{0x07, "07H"}, Row{0xFF, "FFH"}, Row{0x80, "80H"},
                         Row{0xA5, "A5H"}, Row{0x00, "00H"}}) {
    driver->Write(0x378, row.byte);
    ASSERT_TRUE(LampsShow(row.byte)) << row.text;
    EXPECT_EQ(w.ByteLabel()->text(), QString::fromLatin1(row.text));
    for (int bit = 0; bit < 8; ++bit) {
      EXPECT_EQ(board->LampLit(bit), ((row.byte >> bit) & 1) != 0) << row.text << " bit " << bit;
    }
  }
  driver->Write(0x278, 0xFF);  // another port: not watched
  driver->Write(0x379, 0x00);
  QTest::qWait(60);
  EXPECT_EQ(w.Lamps()->Byte(), 0x00);
  ExpectNoDataWrites();
}

TEST_F(BoardWindowTest, GrabbedLampsShowBitZeroAtTheLeft) {
  BoardWindow& w = Open();
  driver->Write(0x378, 0b1000'0011);
  ASSERT_TRUE(LampsShow(0x83));
  const QImage image = w.Lamps()->grab().toImage();
  const auto lamps = LampCircles(QSizeF(w.Lamps()->size()));
  for (int bit = 0; bit < 8; ++bit) {
    const QColor pixel = image.pixelColor(lamps[bit].center.toPoint());
    const bool lit = (0x83 >> bit) & 1;
    if (lit) {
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
  QTest::qWait(50);
  PaintCounter counter(w.Lamps());
  QTest::qWait(200);  // some twenty polls of an unchanged port
  EXPECT_EQ(counter.paints, 0);
  driver->Write(0x378, 0x1F);
  ASSERT_TRUE(LampsShow(0x1F));
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 1000));
}

TEST_F(BoardWindowTest, StartSwitchSetsExactlyTheWatchedBitWhileHeld) {
  BoardWindow& w = Open();
  driver->Write(0x379, 0x38);
  driver->Write(0x378, 0x55);
  QTest::qWait(30);

  // Each press lasts longer than the least hold, so the release clears the bit at once.
  QTest::mousePress(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x379), 0xB8);
  EXPECT_TRUE(w.StartSwitch()->On());
  EXPECT_EQ(w.StatusByteLabel()->text(), QStringLiteral("B8H"));
  clock.Advance(kMinimumHoldMs);
  QTest::mouseRelease(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x379), 0x38);
  EXPECT_FALSE(w.StartSwitch()->On());

  // The space bar holds the focused switch like the mouse does.
  QTest::keyPress(w.StartSwitch(), Qt::Key_Space);
  EXPECT_EQ(driver->Read(0x379), 0xB8);
  clock.Advance(kMinimumHoldMs);
  QTest::keyRelease(w.StartSwitch(), Qt::Key_Space);
  EXPECT_EQ(driver->Read(0x379), 0x38);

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

  EXPECT_EQ(driver->Read(0x378), 0x55);
  ExpectNoDataWrites();
}

TEST_F(BoardWindowTest, AQuickClickKeepsTheStartBitForTheLeastHold) {
  BoardWindow& w = Open();
  QTest::mouseClick(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x379), 0x80) << "released, but not yet held long enough";
  EXPECT_TRUE(w.StartSwitch()->On());
  ASSERT_TRUE(w.HoldTimer()->isActive());
  EXPECT_LE(w.HoldTimer()->remainingTime(), kMinimumHoldMs);

  QTest::qWait(kMinimumHoldMs + 50);
  EXPECT_EQ(driver->Read(0x379), 0x80) << "the board's clock has not moved: still inside the hold";
  clock.Advance(kMinimumHoldMs);
  EXPECT_TRUE(QTest::qWaitFor([&] { return driver->Read(0x379) == 0; }, 2000));
  EXPECT_FALSE(w.StartSwitch()->On());
  EXPECT_FALSE(w.HoldTimer()->isActive());
  ExpectNoDataWrites();
}

TEST_F(BoardWindowTest, AnIdleBoardPollsSlowlyAndStillShowsANewByte) {
  BoardWindow& w = Open();
  EXPECT_EQ(w.PollTimer()->interval(), kBusyPollMs);
  clock.Advance(kBusySpellMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.PollTimer()->interval() == kIdlePollMs; }, 1000));
  EXPECT_TRUE(w.PollTimer()->isActive());
  driver->Write(0x378, 0x3C);
  ASSERT_TRUE(LampsShow(0x3C));
  EXPECT_EQ(w.PollTimer()->interval(), kBusyPollMs) << "a change brings the fast poll back";
}

TEST_F(BoardWindowTest, LatchedStartSwitchStaysSetUntilPressedAgain) {
  BoardWindow& w = Open();
  w.ModeItem(SwitchMode::Latch)->trigger();
  EXPECT_TRUE(w.ModeItem(SwitchMode::Latch)->isChecked());
  EXPECT_FALSE(w.ModeItem(SwitchMode::Momentary)->isChecked());
  QTest::mouseClick(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x379), 0x80);
  QTest::qWait(40);
  EXPECT_TRUE(w.StartSwitch()->On());
  QTest::mouseClick(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x379), 0x00);

  // Latched, then the board closes: the start bit must not stay set behind it.
  QTest::mouseClick(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  ASSERT_EQ(driver->Read(0x379), 0x80);
  window.reset();
  EXPECT_EQ(driver->Read(0x379), 0x00);
}

TEST_F(BoardWindowTest, SwitchShowsABitSetByAnotherProgram) {
  BoardWindow& w = Open();
  driver->Write(0x379, 0x88);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.StartSwitch()->On(); }, 1000));
  EXPECT_TRUE(w.Switch(3)->On());
  EXPECT_FALSE(w.Switch(4)->On());
  EXPECT_TRUE(recording->writes.empty());
}

TEST_F(BoardWindowTest, PortMenuChangesThePortsAndIsKeptAcrossARestart) {
  BoardWindow& w = Open();
  ASSERT_TRUE(w.AddressItem(0x378)->isChecked());
  QStringList captions;
  for (const PrinterPort& port : kPrinterPorts) captions << w.AddressItem(port.address)->text();
  EXPECT_EQ(captions, (QStringList{"40H(PC98)", "3BCH(DOS/V PORT1)", "378H(DOS/V PORT2)",
                                   "278H(DOS/V PORT3)"}));

  driver->Write(0x40, 0x3F);
  w.AddressItem(0x40)->trigger();
  w.AddressItem(0x40)->trigger();  // choosing the checked item again keeps it checked
  for (const PrinterPort& port : kPrinterPorts) {
    EXPECT_EQ(w.AddressItem(port.address)->isChecked(), port.address == 0x40) << port.address;
  }
  EXPECT_TRUE(LampsShow(0x3F));
  EXPECT_TRUE(w.Switch(7)->isVisible()) << "bit 7 is a small switch at 0x42";
  EXPECT_FALSE(w.Switch(2)->isVisible()) << "bit 2 is the start switch at 0x42";

  QTest::mousePress(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x42), 0x04);
  EXPECT_EQ(driver->Read(0x379), 0x00);
  clock.Advance(kMinimumHoldMs);
  QTest::mouseRelease(w.StartSwitch(), Qt::LeftButton, {}, Centre(w.StartSwitch()));
  EXPECT_EQ(driver->Read(0x42), 0x00);
  ExpectNoDataWrites();

  BoardWindow& again = Open();
  EXPECT_EQ(board->Address(), 0x40);
  EXPECT_TRUE(again.AddressItem(0x40)->isChecked());
  EXPECT_TRUE(LampsShow(0x3F));
}

TEST(BoardWindowUnpluggedTest, TellsOnceAndShowsItUnplugged) {
  QTemporaryDir dir;
  FakeDesktop desktop;
  LampBoard board(nullptr, dir.filePath("lampboard.ini"), QStringLiteral("cannot map the file"));
  BoardWindow window(board, desktop);
  window.show();
  window.Start();
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_TRUE(desktop.shown[0].text.contains(QStringLiteral("cannot map the file")));
  EXPECT_EQ(desktop.shown[0].icon, platform::Desktop::Icon::Exclamation);
  EXPECT_FALSE(window.PollTimer()->isActive());
  EXPECT_FALSE(window.StartSwitch()->isEnabled());
  EXPECT_EQ(window.SpaceLabel()->text(), QStringLiteral("未接続"));
  EXPECT_EQ(window.ByteLabel()->text(), QStringLiteral("--"));
  QTest::mouseClick(window.StartSwitch(), Qt::LeftButton, {},
                    window.StartSwitch()->rect().center());
  EXPECT_EQ(board.StatusByte(), 0);
}

}  // namespace
}  // namespace lampboard
