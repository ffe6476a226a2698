// SPDX-License-Identifier: GPL-3.0-or-later
// The sample files the build makes do what the user's guide promises of them.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>
#include <set>
#include <vector>

#include "common/testing/fake_ports.h"
#include "common/testing/row_name.h"
#include "lampmeter/chooser_state.h"
#include "lampmeter/tests/meter_fixture.h"

namespace lampmeter {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

QString SamplePath(const char* name) {
  return QStringLiteral(ORVALD_BIN_DIR "/samples/") + QString::fromLatin1(name);
}

struct SampleCase {
  const char* name;
  const char* file;
  const char16_t* message;  // nullptr: accepted
};

class SampleFileTest : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleFileTest, LoadsOrIsRefusedWithItsMessage) {
  const SampleCase& c = GetParam();
  ASSERT_TRUE(QFileInfo::exists(SamplePath(c.file))) << c.file;
  EXPECT_LE(QFileInfo(SamplePath(c.file)).size(), c.message ? 30001 : 30000);

  MeterRig<MemoryPorts> rig;
  ChosenPath = SamplePath(c.file);
  rig.engine.LoadWave();
  if (c.message) {
    ASSERT_EQ(rig.desktop.Texts().size(), 1u);
    EXPECT_EQ(rig.desktop.Texts()[0], QString::fromUtf16(c.message));
    EXPECT_EQ(rig.State().DataLength, 0);
  } else {
    EXPECT_TRUE(rig.desktop.Texts().empty());
    EXPECT_EQ(rig.State().DataLength, QFileInfo(SamplePath(c.file)).size() - 44);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleFileTest,
    testing::Values(SampleCase{"Sweep", "sweep.wav", nullptr},
                    SampleCase{"Beat", "beat.wav", nullptr},
                    SampleCase{"UpperCaseCopy", "SWEEP-UPPER.WAV", nullptr},
                    SampleCase{"Stereo", "stereo.wav", u"ファイルはステレオです"},
                    SampleCase{"SixteenBit", "sixteen-bit.wav", u"ファイルは8ﾋﾞｯﾄではありません"},
                    SampleCase{"OneByteTooLarge", "too-large.wav",
                               u"ファイルのサイズが大きすぎます"}),
    testing_support::RowName{});

// Plays a sample at the default speed and volume to port 0x378 and returns the lamp bytes written.
std::vector<int16_t> LampBytes(const char* file) {
  MeterRig<MemoryPorts> rig;
  ChosenPath = SamplePath(file);
  rig.engine.LoadWave();
  rig.State().PortAddress = 0x378;
  rig.State().MachineKind = platform::MachineFamily::kDosV;
  rig.controls.caption = ChosenPath;
  rig.engine.StartAction();
  rig.PlayToEnd();
  std::vector<int16_t> bytes;
  for (const auto& w : rig.ports.writes) bytes.push_back(w.value);
  return bytes;
}

TEST(SampleFilePlayback, SweepLightsEveryLampInTurnAndGoesBackToNone) {
  const auto bytes = LampBytes("sweep.wav");
  ASSERT_FALSE(bytes.empty());
  const std::set<int16_t> seen(bytes.begin(), bytes.end());
  EXPECT_EQ(seen, (std::set<int16_t>{0, 1, 3, 7, 15, 31, 63, 127, 255}));
  EXPECT_EQ(bytes.front(), 0);
  EXPECT_EQ(bytes.back(), 0);
}

TEST(SampleFilePlayback, BeatJumpsBetweenDarkAndLitLamps) {
  const auto bytes = LampBytes("beat.wav");
  int jumps = 0;  // from no lamp to four or more within one tick: one at every burst
  for (size_t i = 1; i < bytes.size(); ++i) jumps += bytes[i - 1] == 0 && bytes[i] >= 15;
  EXPECT_GE(jumps, 6);
}

}  // namespace
}  // namespace lampmeter
