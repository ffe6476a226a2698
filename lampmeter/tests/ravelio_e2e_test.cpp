// SPDX-License-Identifier: GPL-3.0-or-later
// The whole road from a sound file to the lamps through the real Ravelio.DLL and its simulated
// I/O space, with the test standing in for the program that works the switch and reads the lamps.
// The port library binding is process-wide, so this runs in an executable of its own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <optional>

#include "lampmeter/chooser_state.h"
#include "library_rig.h"
#include "ravelio/sim_space.h"
#include "wave_file.h"

namespace lampmeter {
namespace {

TEST(RavelioEndToEndTest, FileToLampsThroughTheSimulatedPrinterPort) {
  QTemporaryDir ports;
  ASSERT_TRUE(ports.isValid());
  const std::string spacePath = ports.filePath(QStringLiteral("ravelio-ports")).toStdString();
  // Before the first port call: the library binds once, and its backend opens this space.
  setenv("RAVELIO_DLL", ORVALD_BIN_DIR "/Ravelio.DLL", 1);
  setenv("RAVELIO_PORTS", spacePath.c_str(), 1);
  setenv("RAVELIO_BACKEND", "sim", 1);
  QString notice;
  SetPortLibraryNotice([&](const QString& text) { notice += text; });

  std::string error;
  std::optional<ravelio::SimIoSpace> space = ravelio::SimIoSpace::Open(spacePath, error);
  ASSERT_TRUE(space) << error;
  space->Write(0x378, 0xAA);
  space->Write(0x379, 0x00);

  // Three blocks of 64 samples: silence, deviation 60 (level 300 -> 255) and 30 (level 150).
  std::vector<uint8_t> data;
  data.reserve(193);
  data.push_back(128);  // entry 0 is never read
  data.insert(data.end(), 64, 128);
  data.insert(data.end(), 64, 128 - 60);
  data.insert(data.end(), 64, 128 + 30);
  WaveFolder folder;
  const QString path = folder.Wave(QStringLiteral("three.wav"), {}, data);

  LibraryRig rig(path, 64);
  MeterEngine& engine = rig.engine;
  PortSelection& selection = rig.selection;
  FlagTimer& timer1 = rig.timer1;

  ChosenPath = path;
  engine.LoadWave();  // CHRVAL1 through the library
  ASSERT_EQ(engine.State().DataLength, 193);
  EXPECT_EQ(engine.State().Samples[100], 68);
  EXPECT_EQ(engine.State().Samples[150], 158);

  selection.AddressItemChosen(4);  // "378H(DOS/V PORT2)"
  ASSERT_EQ(engine.State().PortAddress, 0x378);
  ASSERT_TRUE(rig.timer2.IsEnabled());

  selection.TriggerPoll();  // bit 7 still clear
  EXPECT_FALSE(timer1.IsEnabled());

  space->Write(0x379, 0x80);  // the switch, as another program sets it
  selection.TriggerPoll();
  ASSERT_TRUE(timer1.IsEnabled());

  std::vector<uint8_t> lamps;
  while (timer1.IsEnabled()) {
    engine.PlaybackTick();
    lamps.push_back(space->Read(0x378));
  }
  // Ticks over entries 1-64, 65-128 and 129-192; the fourth passes the end and writes nothing.
  EXPECT_EQ(lamps, (std::vector<uint8_t>{0, 255, 31, 31}));
  EXPECT_EQ(engine.State().PlayPosition, 0);
  EXPECT_TRUE(rig.desktop.shown.empty());
  EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
}

}  // namespace
}  // namespace lampmeter
