// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/meter_engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/testing/fake_ports.h"
#include "common/testing/row_name.h"
#include "meter_fixture.h"

namespace lampmeter {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

using Rig = MeterRig<MemoryPorts>;

// A port in force, so that every tick that draws also writes one byte.
void PutPortInForce(Rig& rig) {
  // Both fields are needed: with an address but MachineFamily::kNone, or with no address at all, a
  // tick moves on through the samples and touches no port, as the LampOutputTest cases show.
  rig.State().PortAddress = 0x378;
  rig.State().MachineKind = platform::MachineFamily::kDosV;
}

// --- the pure maths, against the table of needle ends and lamp bytes ---

struct LevelRow {
  const char* name;
  double level;
  // Where the needle ends for this level. The rows lie on a circle of radius 180 about (110, 200):
  // level 28 gives x = 28 + 10 = 38 and y = 200 - sqrt(180² - 72²) = 35.03.
  double x, y;
  // Index into BarPatterns, which is also the number of lamps lit: 0 to 8.
  int lamps;
};

class NeedleTableTest : public ::testing::TestWithParam<LevelRow> {};

TEST_P(NeedleTableTest, EndPointAndLampIndex) {
  const LevelRow& row = GetParam();
  const QPointF end = NeedleEnd(row.level);
  // The table holds two decimals, so half a unit of the last one is the largest error that
  // rounding can explain.
  EXPECT_NEAR(end.x(), row.x, 0.005);
  EXPECT_NEAR(end.y(), row.y, 0.005);
  EXPECT_EQ(LampIndex(row.level), row.lamps);
}

// Multiples of 28 are the first levels at which one more lamp lights, so these rows pin the lower
// edge of each step. Level 255 pins the cap: 255 / 28 is over 9, yet the index stays at 8.
INSTANTIATE_TEST_SUITE_P(Levels, NeedleTableTest,
                         ::testing::Values(LevelRow{"Level0", 0, 10, 50.33, 0},
                                           LevelRow{"Level28", 28, 38, 35.03, 1},
                                           LevelRow{"Level56", 56, 66, 25.46, 2},
                                           LevelRow{"Level84", 84, 94, 20.71, 3},
                                           LevelRow{"Level100", 100, 110, 20, 3},
                                           LevelRow{"Level112", 112, 122, 20.40, 4},
                                           LevelRow{"Level140", 140, 150, 24.50, 5},
                                           LevelRow{"Level168", 168, 178, 33.34, 6},
                                           LevelRow{"Level196", 196, 206, 47.74, 7},
                                           LevelRow{"Level224", 224, 234, 69.52, 8},
                                           LevelRow{"Level255", 255, 265, 108.48, 8}),
                         testing_support::RowName());

// The arguments are the sum of the deviations, the number of samples and the volume. 2799 over 100
// samples at volume 1 is 27.99; 128 * 256 over 256 samples at volume 2 would be 256 and is held at
// 255.
TEST(LevelTest, IsVolumeTimesMeanDeviationClampedTo255) {
  EXPECT_DOUBLE_EQ(Level(2799, 100, 1), 27.99);
  EXPECT_DOUBLE_EQ(Level(100, 64, 3), 3 * (100.0 / 64));
  EXPECT_DOUBLE_EQ(Level(128 * 256, 256, 2), 255);
  EXPECT_DOUBLE_EQ(Level(0, 1, 10), 0);
}

// --- lamp bytes as a tick writes them, from real samples ---

struct LampCase {
  const char* name;
  int volume;
  int speed;
  int deviation;      // of samples 1 to speed-1
  int lastDeviation;  // of sample speed
  int16_t byte;
};

class LampByteTest : public ::testing::TestWithParam<LampCase> {};

// One tick averages samples 1 to speed. Giving the last sample its own deviation lets a row land
// just under a step: 99 samples of 28 and one of 27 sum to 2799, which over 100 samples at volume
// 1 is level 27.99 and lights nothing.
TEST_P(LampByteTest, TickWritesTheBarForTheLevel) {
  const LampCase& c = GetParam();
  MeterRig<ScriptedPorts> rig;
  rig.State().PortAddress = 0x378;
  rig.State().MachineKind = platform::MachineFamily::kDosV;
  // Fill also sets DataLength to the speed, so this single tick uses up the data exactly. Reaching
  // the end is not passing it, which is why the timer is still expected to run afterwards.
  rig.Fill(c.speed, static_cast<int16_t>(128 - c.deviation));
  // Must follow Fill, which writes this entry too. At speed 1 it is the only sample, so only
  // lastDeviation counts in those rows.
  rig.State().Samples[c.speed] = static_cast<int16_t>(128 - c.lastDeviation);
  rig.controls.speed = c.speed;
  rig.controls.volume = c.volume;
  // The expected write has to be scripted before the tick, as a port call without a scripted step
  // fails the test.
  rig.ports.ExpectWrite(0x378, c.byte);
  rig.engine.StartAction();
  rig.engine.PlaybackTick();
  EXPECT_EQ(rig.State().PlayPosition, c.speed);
  EXPECT_TRUE(rig.timer1.IsEnabled());
}

// The rows sit on both sides of the first and the last lamp step. Silence still expects a write,
// of 0, so that lamps lit earlier go out.
INSTANTIATE_TEST_SUITE_P(Levels, LampByteTest,
                         ::testing::Values(LampCase{"AllSilence", 5, 64, 0, 0, 0},
                                           LampCase{"Level27_99", 1, 100, 28, 27, 0},
                                           LampCase{"Level28", 1, 1, 28, 28, 1},
                                           LampCase{"Level223_99", 2, 200, 112, 111, 127},
                                           LampCase{"Level224", 2, 1, 112, 112, 255},
                                           LampCase{"AllZeroAtVolume2ClampsTo255", 2, 256, 128, 128,
                                                    255},
                                           LampCase{"Level255Exactly", 3, 1, 85, 85, 255}),
                         testing_support::RowName());

// --- how long a playback lasts ---

struct LengthCase {
  const char* name;
  int dataLength;
  int speed;
  // Whole steps of speed that fit into dataLength; a remainder is not played. 1000 / 64 gives 15
  // ticks and leaves 40 samples over.
  int drawnTicks;
};

class PlaybackLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(PlaybackLengthTest, DrawsWholeSpeedStepsThenStopsAndRewinds) {
  const LengthCase& c = GetParam();
  Rig rig;
  PutPortInForce(rig);
  rig.Fill(c.dataLength, 0);
  rig.controls.speed = c.speed;
  rig.engine.StartAction();

  // With a port in force each drawing tick writes one byte, so the number of writes counts the
  // ticks that drew.
  for (int drawn = 1; drawn <= c.drawnTicks; ++drawn) {
    rig.engine.PlaybackTick();
    ASSERT_TRUE(rig.timer1.IsEnabled()) << "tick " << drawn;
    ASSERT_EQ(rig.State().PlayPosition, drawn * c.speed);
    ASSERT_EQ(rig.ports.writes.size(), static_cast<size_t>(drawn));
  }
  // Taken before the stopping tick, to compare with the picture after it.
  const QImage shown = rig.dial.Image();
  rig.engine.PlaybackTick();  // the tick that passes the end
  EXPECT_FALSE(rig.timer1.IsEnabled());
  EXPECT_EQ(rig.State().PlayPosition, 0);
  EXPECT_EQ(rig.ports.writes.size(), static_cast<size_t>(c.drawnTicks));
  EXPECT_EQ(rig.dial.Image(), shown) << "the stopping tick must not draw";
}

// Data1024 ends on a step: tick 16 reaches 1024 and still draws, and only tick 17 stops. 29956 at
// speed 256 draws 117 ticks up to 29952. The last row reads up to entry 32000.
INSTANTIATE_TEST_SUITE_P(
    Lengths, PlaybackLengthTest,
    ::testing::Values(LengthCase{"Data1000Speed64", 1000, 64, 15},
                      LengthCase{"Data1024Speed64EndsExactly", 1024, 64, 16},
                      LengthCase{"DataShorterThanSpeed", 63, 64, 0}, LengthCase{"NoData", 0, 1, 0},
                      LengthCase{"LargestHonestFileAtFullSpeed", 29956, 256, 117},
                      LengthCase{"FullStoreAtSpeed1", 32000, 1, 32000}),
    testing_support::RowName());

// A DataLength beyond what an honest file gives (set here directly, as no header can make the
// loader produce it) must not let a tick read past entry 32000.
TEST(PlaybackGuardTest, TickNeverReadsBeyondTheStore) {
  // At speed 256, 32000 is exactly 125 steps and 31900 only 124. The larger lengths must stop at
  // 125 as well, and the greatest int32_t leaves no room for adding a step to it without overflow.
  for (const int32_t length : {31900, 32000, 32255, 40000, 0x7FFFFFFF}) {
    Rig rig;
    PutPortInForce(rig);
    rig.State().DataLength = length;
    rig.controls.speed = 256;
    rig.engine.StartAction();
    const int ticks = rig.PlayToEnd();
    EXPECT_FALSE(rig.timer1.IsEnabled()) << length;
    EXPECT_EQ(rig.ports.writes.size(), static_cast<size_t>(std::min(length, 32000) / 256))
        << length;
    // The extra tick is the one that finds the end: it stops the timer and writes nothing.
    EXPECT_EQ(ticks, static_cast<int>(rig.ports.writes.size()) + 1);
  }
}

// --- the start action ---

struct CaptionCase {
  const char* name;
  const char16_t* caption;
  bool starts;
};

class StartActionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(StartActionTest, OnlyACaptionEndingInLowerCaseWavStarts) {
  Rig rig;
  rig.controls.caption = QString::fromUtf16(GetParam().caption);
  // Values other than the fixture's 64 and 5, so the settings can only match if the start action
  // reads the controls.
  rig.controls.speed = 17;
  rig.controls.volume = 3;
  rig.engine.StartAction();
  if (GetParam().starts) {
    EXPECT_TRUE(rig.timer1.IsEnabled());
    EXPECT_EQ(rig.State().SpeedSetting, 17);
    EXPECT_EQ(rig.State().VolumeSetting, 3);
    EXPECT_TRUE(rig.desktop.shown.empty());
    EXPECT_FALSE(rig.desktop.Ended());
  } else {
    EXPECT_FALSE(rig.timer1.IsEnabled());
    // A refused start leaves the settings alone: 0, not the 17 on the control.
    EXPECT_EQ(rig.State().SpeedSetting, 0);
    ASSERT_EQ(rig.desktop.Texts(),
              std::vector<QString>{QStringLiteral(u"ファイルが指定されていません。")});
    EXPECT_EQ(rig.desktop.shown.at(0).icon, platform::Desktop::Icon::kNone);
    EXPECT_EQ(rig.desktop.endCalls, 1);
  }
}

// Only the last three characters decide, and their case matters: no dot is needed, so "slowav"
// starts, while a trailing blank is not trimmed and refuses.
INSTANTIATE_TEST_SUITE_P(Captions, StartActionTest,
                         ::testing::Values(CaptionCase{"StartCaption", u"LAMPMETER", false},
                                           CaptionCase{"UpperCaseWav", u"/snd/SWEEP.WAV", false},
                                           CaptionCase{"MixedCaseWav", u"/snd/beat.Wav", false},
                                           CaptionCase{"WavThenBlank", u"/snd/beat.wav ", false},
                                           CaptionCase{"Empty", u"", false},
                                           CaptionCase{"LowerCaseWav", u"/snd/beat.wav", true},
                                           CaptionCase{"JustWav", u"wav", true},
                                           CaptionCase{"NoDotWav", u"/snd/slowav", true},
                                           CaptionCase{"JapaneseName", u"/音/ﾃｽﾄ.wav", true}),
                         testing_support::RowName());

TEST(StartDuringPlaybackTest, GoesOnFromThePositionWithTheNewSettings) {
  Rig rig;
  PutPortInForce(rig);
  rig.Fill(1000, 128 - 10);  // deviation 10 everywhere
  rig.engine.StartAction();
  rig.engine.PlaybackTick();
  rig.engine.PlaybackTick();
  ASSERT_EQ(rig.State().PlayPosition, 128);
  // Volume 5 times deviation 10 is level 50, past the first step at 28 but short of 56: one lamp.
  ASSERT_EQ(rig.ports.writes.back().value, 1);  // level 50

  rig.controls.speed = 10;
  rig.controls.volume = 10;  // level 100
  rig.engine.StartAction();
  EXPECT_EQ(rig.State().PlayPosition, 128);
  EXPECT_TRUE(rig.timer1.IsEnabled());
  rig.engine.PlaybackTick();
  EXPECT_EQ(rig.State().PlayPosition, 138);
  // Level 100 lies between 84 and 112, so three lamps light: byte 7. The position moved by the new
  // speed, from 128 to 138.
  EXPECT_EQ(rig.ports.writes.back().value, 7);
}

TEST(StartAfterPlaybackTest, PlaysFromTheBeginningAgain) {
  Rig rig;
  PutPortInForce(rig);
  rig.Fill(200, 0);
  rig.controls.speed = 100;
  rig.engine.StartAction();
  // Two ticks draw 100 samples each and the third stops and rewinds. Without the rewind the second
  // playback would end on its first tick.
  EXPECT_EQ(rig.PlayToEnd(), 3);
  rig.engine.StartAction();
  EXPECT_EQ(rig.PlayToEnd(), 3);
  EXPECT_EQ(rig.ports.writes.size(), 4u);
}

// --- lamp output switched off ---

TEST(LampOutputTest, SwitchedOffMovesTheNeedleAndWritesNothing) {
  MeterRig<ScriptedPorts> rig;  // no step scripted: any port call fails the test
  rig.State().PortAddress = 0x378;
  rig.State().MachineKind = platform::MachineFamily::kNone;
  rig.Fill(640, 0);
  rig.engine.StartAction();
  const QImage before = rig.dial.Image();
  rig.engine.PlaybackTick();
  EXPECT_NE(rig.dial.Image(), before);
  EXPECT_EQ(rig.State().PlayPosition, 64);
}

TEST(LampOutputTest, NoPortNoWrite) {
  MeterRig<ScriptedPorts> rig;
  // No address is set here, and the scripted ports would fail the test on any call.
  rig.Fill(640, 0);
  rig.engine.StartAction();
  rig.engine.PlaybackTick();
  EXPECT_EQ(rig.State().PlayPosition, 64);
}

// --- the window's load ---

TEST(WindowLoadTest, FillsTheBarPatternsAndDrawsTheRestNeedle) {
  Rig rig;
  // Entry n has its n lowest bits set, for n lamps. Entries 9 and 10 stay 0; the highest index the
  // level table expects is 8.
  EXPECT_EQ(rig.State().BarPatterns,
            (std::array<int16_t, 11>{0, 1, 3, 7, 15, 31, 63, 127, 255, 0, 0}));
  EXPECT_NE(rig.dial.Image(), rig.dial.BareImage());
  EXPECT_EQ(rig.State().PlayPosition, 0);
  EXPECT_FALSE(rig.timer1.IsEnabled());
  EXPECT_TRUE(rig.ports.writes.empty());
  EXPECT_TRUE(rig.ports.reads.empty());
}

}  // namespace
}  // namespace lampmeter
