// SPDX-License-Identifier: GPL-3.0-or-later
// The real METER window over the real Ravelio.DLL and a simulated I/O space of its own, with a
// file chosen through the real chooser, at the real 20 ms and 100 ms ticks. The test reads the
// lamps and works the switch through the space as another program would. The port library binds
// once per process, hence an executable of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <optional>

#include "common/ports.h"
#include "common/testing/fake_platform.h"
#include "lampmeter/chooser_state.h"
#include "lampmeter/meter_window.h"
#include "lampmeter/open_save_window.h"
#include "lampmeter/tests/wave_file.h"
#include "ravelio/sim_space.h"

namespace lampmeter {
namespace {

// Deviations whose level at volume 5 lights 1, 2, ... 8 lamps, then silence; three ticks each at
// speed 64, so that every byte stays on the port for at least two ticks.
constexpr int kDeviations[] = {6, 12, 17, 23, 29, 34, 40, 46, 0};
const std::vector<int> kBytes = {1, 3, 7, 15, 31, 63, 127, 255, 0};

std::vector<uint8_t> Steps() {
  std::vector<uint8_t> data{128};  // entry 0 is never read
  for (int deviation : kDeviations) {
    for (int i = 0; i < 3 * 64; ++i)
      data.push_back(static_cast<uint8_t>(128 + (i % 2 ? deviation : -deviation)));
  }
  data.pop_back();  // 27 whole ticks: the 28th passes the end
  return data;
}

class MeterRavelioTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(portsDir.isValid());
    spacePath = portsDir.filePath(QStringLiteral("ravelio-ports")).toStdString();
    // Before the first port call: the library binds once, and its backend opens this space.
    setenv("RAVELIO_DLL", ORVALD_BIN_DIR "/Ravelio.DLL", 1);
    setenv("RAVELIO_PORTS", spacePath.c_str(), 1);
    setenv("RAVELIO_BACKEND", "sim", 1);
    SetPortLibraryNotice([this](const QString& text) { notice += text; });
    std::string error;
    space = ravelio::SimIoSpace::Open(spacePath, error);
    ASSERT_TRUE(space) << error;

    path = QDir::cleanPath(folder.Wave(QStringLiteral("steps.wav"), {}, Steps()));
    previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(path).absolutePath()));
  }
  void TearDown() override { QDir::setCurrent(previous); }

  // The distinct bytes that port 0x378 shows, read every 2 ms while playback runs.
  std::vector<int> WatchLamps(MeterWindow& window, int timeoutMs = 3000) {
    std::vector<int> seen;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
      const int byte = space->Read(0x378);
      if (seen.empty() || seen.back() != byte) seen.push_back(byte);
    });
    sampler.start(2);
    QElapsedTimer clock;
    clock.start();
    while (!window.Timer1().isActive() && clock.elapsed() < timeoutMs) QTest::qWait(2);
    while (window.Timer1().isActive() && clock.elapsed() < timeoutMs) QTest::qWait(5);
    EXPECT_FALSE(window.Timer1().isActive()) << "playback did not end";
    return seen;
  }

  QTemporaryDir portsDir;
  std::string spacePath;
  std::optional<ravelio::SimIoSpace> space;
  WaveFolder folder;
  QString path, previous, notice;
  LibraryPorts ports;
  FakeDesktop desktop;
  FakeKeyboard keyboard{0};
};

TEST_F(MeterRavelioTest, AWholePlaybackReachesTheLampsAndTheSwitchStartsTheNext) {
  space->Write(0x378, 0);
  space->Write(0x379, 0);
  MeterWindow window(ports, desktop, keyboard);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  window.AddressAction(4)->trigger();  // "378H(DOS/V PORT2)"
  ASSERT_EQ(window.Engine().State().PortAddress, 0x378);
  ASSERT_TRUE(window.Timer2().isActive());

  QTimer::singleShot(0, &window, [&] {
    OpenSaveWindow* chooser = window.Chooser();
    ASSERT_NE(chooser, nullptr);
    chooser->NameField()->selectAll();
    QTest::keyClicks(chooser->NameField(), QStringLiteral("steps.wav"));
    QTest::keyClick(chooser->NameField(), Qt::Key_Return);
  });
  window.ReadItem();
  ASSERT_EQ(window.windowTitle(), path);
  ASSERT_EQ(window.Engine().State().DataLength, 27 * 64);

  QTest::mouseClick(window.StartButton(), Qt::LeftButton);
  std::vector<int> expected{0};
  expected.insert(expected.end(), kBytes.begin(), kBytes.end());
  EXPECT_EQ(WatchLamps(window), expected);
  EXPECT_EQ(window.Engine().State().PlayPosition, 0);

  // The switch on the status line: bit 7 of 0x379. Let go of it once playback runs.
  space->Write(0x379, 0x7F);
  QTest::qWait(250);
  EXPECT_FALSE(window.Timer1().isActive());
  space->Write(0x379, 0x80);
  QElapsedTimer clock;
  clock.start();
  while (!window.Timer1().isActive() && clock.elapsed() < 1000) QTest::qWait(2);
  ASSERT_TRUE(window.Timer1().isActive()) << "the switch did not start playback";
  space->Write(0x379, 0x00);
  // The last byte of the first playback (0) is still on the port as the second one begins.
  EXPECT_EQ(WatchLamps(window), expected);

  EXPECT_TRUE(desktop.shown.empty());
  EXPECT_FALSE(desktop.Ended());
  EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
}

}  // namespace
}  // namespace lampmeter
