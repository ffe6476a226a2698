// SPDX-License-Identifier: GPL-3.0-or-later
// lampmeter and lampboard in one process on one temporary simulated I/O space: lampboard's start
// switch starts lampmeter's playback through the real Ravelio.DLL, and lampboard's lamps follow the
// bytes lampmeter writes.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <vector>

#include "common/ports.h"
#include "common/testing/fake_platform.h"
#include "lampboard/board_controls.h"
#include "lampboard/io_space.h"
#include "lampboard/lampboard_logic.h"
#include "lampboard/lampboard_window.h"
#include "lampmeter/meter_window.h"
#include "lampmeter/open_save_window.h"

namespace {

// The port routines of Ravelio.DLL, with lampmeter's writes logged.
class RecordingPorts final : public Ports {
 public:
  struct Out {
    int16_t port;
    int16_t value;
  };
  int16_t InpB(int16_t port) override { return library_.InpB(port); }
  void OutB(int16_t port, int16_t value) override {
    outs.push_back({port, value});
    library_.OutB(port, value);
  }
  void CHRVAL1(const char* text, int16_t* first, int16_t count) override {
    library_.CHRVAL1(text, first, count);
  }
  std::vector<Out> outs;

 private:
  LibraryPorts library_;
};

// An 8-bit mono sound in nine steps of loudness, one for each number of lamps from 0 to 8 at
// volume 5, each lasting twelve ticks of 64 samples.
QByteArray RisingSound() {
  const int deviations[9] = {0, 8, 14, 20, 25, 31, 36, 42, 50};
  QByteArray data;
  for (int d : deviations) {
    for (int i = 0; i < 12 * 64; ++i) data.append(char(i % 2 ? 128 - d : 128 + d));
  }
  auto le = [](QByteArray& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((v >> (8 * i)) & 0xFF));
  };
  QByteArray wav("RIFF");
  le(wav, 36 + data.size(), 4);
  wav.append("WAVEfmt ");
  le(wav, 16, 4);
  le(wav, 1, 2);     // PCM
  le(wav, 1, 2);     // mono
  le(wav, 8000, 4);  // samples a second
  le(wav, 8000, 4);  // bytes a second
  le(wav, 1, 2);     // block
  le(wav, 8, 2);     // bits
  wav.append("data");
  le(wav, data.size(), 4);
  return wav + data;
}

std::vector<uint8_t> Runs(const std::vector<uint8_t>& seen) {
  std::vector<uint8_t> runs;
  for (uint8_t b : seen) {
    if (runs.empty() || runs.back() != b) runs.push_back(b);
  }
  return runs;
}

TEST(MeterEndToEnd, BoardSwitchStartsTheMeterAndTheLampsFollowIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString spacePath = dir.filePath(QStringLiteral("ravelio-ports"));
  // Both programs' halves meet in this file: the library's sim backend maps it as well.
  setenv("RAVELIO_PORTS", spacePath.toLocal8Bit().constData(), 1);
  setenv("RAVELIO_DLL", ORVALD_BIN_DIR "/Ravelio.DLL", 1);
  unsetenv("RAVELIO_BACKEND");
  ASSERT_TRUE(QFile::exists(QStringLiteral(ORVALD_BIN_DIR "/Ravelio.DLL")));

  QFile sound(dir.filePath(QStringLiteral("rising.wav")));
  ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
  sound.write(RisingSound());
  sound.close();

  // lampboard, first set to another port, then moved to 378H through its menu.
  QString error;
  std::unique_ptr<lampboard::IoSpace> space = lampboard::OpenSharedIoSpace(error, spacePath);
  ASSERT_TRUE(space) << error.toStdString();
  const QString settings = dir.filePath(QStringLiteral("lampboard.ini"));
  lampboard::LampBoard board(space.get(), settings);
  board.ChooseAddress(0x278);
  FakeDesktop boardDesktop;
  lampboard::BoardWindow boardWindow(board, boardDesktop);
  boardWindow.show();
  boardWindow.Start();
  boardWindow.AddressItem(0x378)->trigger();
  ASSERT_EQ(board.Address(), 0x378);

  // lampmeter on a DOS/V keyboard: choose the file in its chooser, then 378H(DOS/V PORT2).
  RecordingPorts ports;
  FakeDesktop meterDesktop;
  FakeKeyboard keyboard(0);
  lampmeter::MeterWindow meter(ports, meterDesktop, keyboard);
  meter.show();
  QDir::setCurrent(dir.path());
  std::function<void()> choose = [&] {
    lampmeter::OpenSaveWindow* chooser = meter.Chooser();
    if (!chooser || !chooser->isVisible()) {
      QTimer::singleShot(10, choose);
      return;
    }
    chooser->NameField()->setText(QStringLiteral("rising.wav"));
    chooser->OkButton()->click();
  };
  QTimer::singleShot(0, choose);
  meter.ReadItem();
  ASSERT_TRUE(meter.windowTitle().endsWith(QStringLiteral("rising.wav")))
      << meter.windowTitle().toStdString();
  meter.AddressAction(4)->trigger();
  ASSERT_EQ(meter.Engine().State().PortAddress, 0x378);
  ASSERT_TRUE(meter.Timer2().isActive());

  // Nothing plays until the switch is pressed.
  QTest::qWait(300);
  EXPECT_FALSE(meter.Timer1().isActive());

  std::vector<uint8_t> seen;
  auto watch = [&](int ms, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !done()) {
      QTest::qWait(5);
      seen.push_back(boardWindow.Lamps()->Byte());
    }
    return done();
  };

  // A plain click, much shorter than lampmeter's 100 ms poll of the switch, still starts it.
  lampboard::SwitchButton* start = boardWindow.StartSwitch();
  QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
  ASSERT_EQ(space->Read(0x379) & 0x80, 0x80);
  ASSERT_TRUE(watch(2000, [&] { return meter.Timer1().isActive(); }))
      << "lampmeter did not start from the switch";
  EXPECT_TRUE(watch(2000, [&] { return (space->Read(0x379) & 0x80) == 0; }))
      << "the start bit stays set after the hold";

  // 108 ticks of 20 ms; allow for a slow machine.
  ASSERT_TRUE(watch(20000, [&] { return !meter.Timer1().isActive(); })) << "playback did not end";
  watch(300, [] { return false; });
  EXPECT_FALSE(meter.Timer1().isActive()) << "the released switch must not start it again";

  const std::vector<uint8_t> shown = Runs(seen);
  EXPECT_EQ(shown, (std::vector<uint8_t>{0, 1, 3, 7, 15, 31, 63, 127, 255}))
      << "lampboard should show every bar of the rising sound, in order";
  ASSERT_FALSE(ports.outs.empty());
  std::vector<uint8_t> written;
  for (const auto& out : ports.outs) {
    EXPECT_EQ(out.port, 0x378);
    written.push_back(static_cast<uint8_t>(out.value));
  }
  EXPECT_EQ(Runs(written), shown) << "what lampboard showed is what lampmeter wrote";
  EXPECT_EQ(boardWindow.Lamps()->Byte(), written.back());
  EXPECT_EQ(boardWindow.DataByteLabel()->text(), QStringLiteral("FFH"));
  EXPECT_TRUE(meterDesktop.shown.empty()) << meterDesktop.Texts().front().toStdString();
  EXPECT_TRUE(boardDesktop.shown.empty());
}

}  // namespace
