#include "lampmeter/wave_loader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <vector>

#include "common/testing/fake_platform.h"
#include "common/testing/fake_ports.h"
#include "lampmeter/chooser_state.h"
#include "wave_file.h"

namespace lampmeter {
namespace {

const QString kTooLarge = QStringLiteral(u"ファイルのサイズが大きすぎます");
const QString kStereo = QStringLiteral(u"ファイルはステレオです");
const QString kNot8Bit = QStringLiteral(u"ファイルは8ﾋﾞｯﾄではありません");

std::vector<int16_t> StoreCopy(const MeterState& state) {
  const auto view = state.Samples.View();
  return {view.begin(), view.end()};
}

class LoaderTest : public ::testing::Test {
 protected:
  // Loads the file at path as the file menu does; returns the messages shown.
  std::vector<QString> Load(const QString& path) {
    ChosenPath = path;
    desktop.shown.clear();
    LoadWave(state, ports, desktop);
    return desktop.Texts();
  }

  // The data bytes of a file, as the store must hold them from entry 0.
  void ExpectStoreHolds(const std::vector<uint8_t>& data, size_t count) {
    for (size_t k = 0; k < count; ++k) {
      ASSERT_EQ(state.Samples[static_cast<int>(k)], data[k]) << "entry " << k;
    }
  }

  WaveFolder folder;
  MeterState state;
  MemoryPorts ports;
  FakeDesktop desktop;
};

// --- the size limit ---

TEST_F(LoaderTest, FileOfExactly30000BytesIsAccepted) {
  const auto data = Ramp(30000 - 44);
  EXPECT_TRUE(Load(folder.Wave("max.wav", {}, data)).empty());
  EXPECT_EQ(state.DataLength, 29956);
  EXPECT_EQ(ports.chrval1Counts, std::vector<int16_t>{29956});
  ExpectStoreHolds(data, data.size());
}

TEST_F(LoaderTest, FileOf30001BytesIsRejectedBeforeAnyOtherCheck) {
  // Stereo and 16 bits as well: the size message alone shows that the file was never looked into.
  WaveLayout layout;
  layout.channels = 2;
  layout.bits = 16;
  EXPECT_EQ(Load(folder.Wave("big.wav", layout, Ramp(30001 - 44))),
            std::vector<QString>{kTooLarge});
  EXPECT_EQ(state.DataLength, 0);
  EXPECT_TRUE(ports.chrval1Counts.empty());
}

// --- the header checks: what is rejected, with which message ---

struct RejectCase {
  const char* name;
  WaveLayout layout;
  QString message;
};

class RejectedFileTest : public LoaderTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(RejectedFileTest, ShowsOneMessageAndLeavesThePreviousData) {
  const auto previous = Ramp(700, 50);
  ASSERT_TRUE(Load(folder.Wave("previous.wav", {}, previous)).empty());
  const auto before = StoreCopy(state);
  ports.chrval1Counts.clear();

  EXPECT_EQ(Load(folder.Wave("rejected.wav", GetParam().layout, Ramp(300))),
            std::vector<QString>{GetParam().message});
  EXPECT_EQ(desktop.shown.at(0).icon, platform::Desktop::Icon::None);
  EXPECT_EQ(desktop.shown.at(0).kind, FakeDesktop::Shown::Info);
  EXPECT_EQ(state.DataLength, 700);
  EXPECT_EQ(StoreCopy(state), before);
  EXPECT_TRUE(ports.chrval1Counts.empty());
}

WaveLayout With(uint16_t channels, uint16_t bits) {
  WaveLayout layout;
  layout.channels = channels;
  layout.bits = bits;
  return layout;
}

INSTANTIATE_TEST_SUITE_P(
    Header, RejectedFileTest,
    ::testing::Values(RejectCase{"StereoEightBit", With(2, 8), kStereo},
                      RejectCase{"NoChannels", With(0, 8), kStereo},
                      RejectCase{"ChannelLowByteZero", With(0x100, 8), kStereo},
                      RejectCase{"MonoSixteenBit", With(1, 16), kNot8Bit},
                      RejectCase{"StereoSixteenBitGetsTheStereoMessage", With(2, 16), kStereo},
                      RejectCase{"MonoBitsLowByteNotEight", With(1, 0x0807), kNot8Bit}),
    [](const auto& info) { return std::string(info.param.name); });

// --- what is not looked at ---

struct AcceptCase {
  const char* name;
  WaveLayout layout;
};

class AcceptedFileTest : public LoaderTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(AcceptedFileTest, LoadsTheDataBlock) {
  const auto data = Ramp(1234);
  EXPECT_TRUE(Load(folder.Wave("odd.wav", GetParam().layout, data)).empty());
  EXPECT_EQ(state.DataLength, 1234);
  EXPECT_EQ(ports.chrval1Counts, std::vector<int16_t>{1234});
  ExpectStoreHolds(data, data.size());
}

WaveLayout Odd(void (*change)(WaveLayout&)) {
  WaveLayout layout;
  change(layout);
  return layout;
}

INSTANTIATE_TEST_SUITE_P(
    Header, AcceptedFileTest,
    ::testing::Values(AcceptCase{"Canonical", {}},
                      AcceptCase{"OtherChunkTags", Odd([](WaveLayout& l) {
                                   l.riff = "RIFX";
                                   l.wave = "AVI ";
                                   l.fmt = "junk";
                                   l.data = "LIST";
                                 })},
                      AcceptCase{"FloatFormatCode", Odd([](WaveLayout& l) { l.format = 3; })},
                      AcceptCase{"SampleRateZero", Odd([](WaveLayout& l) { l.rate = 0; })},
                      AcceptCase{"OnlyLowBytesOfChannelsAndBitsCount", Odd([](WaveLayout& l) {
                                   l.channels = 0x0201;
                                   l.bits = 0x1008;
                                 })}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the store is never cleared ---

TEST_F(LoaderTest, ShorterSecondFileLeavesTheFirstFilesEntriesAbove) {
  const auto first = Ramp(10000, 1);
  const auto second = Ramp(5000, 100);
  ASSERT_TRUE(Load(folder.Wave("first.wav", {}, first)).empty());
  ASSERT_TRUE(Load(folder.Wave("second.wav", {}, second)).empty());
  EXPECT_EQ(state.DataLength, 5000);
  EXPECT_EQ(ports.chrval1Counts, (std::vector<int16_t>{10000, 5000}));
  ExpectStoreHolds(second, 5000);
  for (int k = 5000; k < 10000; ++k) ASSERT_EQ(state.Samples[k], first[k]) << "entry " << k;
  for (int k = 10000; k <= 32000; ++k) ASSERT_EQ(state.Samples[k], 0) << "entry " << k;
}

// --- headers that announce what the file does not hold ---

// The count taken is the announced size limited to the bytes after the header: a larger or
// "negative" size (b3 >= 128) must neither make CHRVAL1 write past the entries read nor let a tick
// read past the store.
struct AnnouncedCase {
  const char* name;
  size_t held;
  uint32_t announced;
  int32_t expected;
};

class AnnouncedSizeTest : public LoaderTest, public ::testing::WithParamInterface<AnnouncedCase> {};

TEST_P(AnnouncedSizeTest, TakesOnlyTheBytesTheFileHolds) {
  const auto& c = GetParam();
  WaveLayout layout;
  layout.announced = c.announced;
  const auto data = Ramp(c.held);
  EXPECT_TRUE(Load(folder.Wave("lying.wav", layout, data)).empty());
  EXPECT_EQ(state.DataLength, c.expected);
  EXPECT_EQ(ports.chrval1Counts, std::vector<int16_t>{static_cast<int16_t>(c.expected)});
  ExpectStoreHolds(data, static_cast<size_t>(c.expected));
  for (int k = c.expected; k <= 32000; ++k) ASSERT_EQ(state.Samples[k], 0) << "entry " << k;
}

INSTANTIATE_TEST_SUITE_P(Header, AnnouncedSizeTest,
                         ::testing::Values(AnnouncedCase{"SmallerThanHeldIsKept", 1000, 999, 999},
                                           AnnouncedCase{"EqualToHeld", 1000, 1000, 1000},
                                           AnnouncedCase{"OneMoreThanHeld", 1000, 1001, 1000},
                                           AnnouncedCase{"Exactly32000", 29956, 32000, 29956},
                                           AnnouncedCase{"Above32000", 29956, 32001, 29956},
                                           AnnouncedCase{"AboveInt16", 500, 40000, 500},
                                           AnnouncedCase{"SignBitSet", 500, 0x80000000u, 500},
                                           AnnouncedCase{"AllBitsSet", 500, 0xFFFFFFFFu, 500},
                                           AnnouncedCase{"ZeroConvertsNothing", 500, 0, 0},
                                           AnnouncedCase{"NoDataAtAll", 0, 29956, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UsableDataLength, IsNeverNegativeNorAboveTheReadBuffer) {
  EXPECT_EQ(UsableDataLength(0xFFFFFFFFu, 32000), 32000);
  EXPECT_EQ(UsableDataLength(0xFFFFFFFFu, 99999), 32000);
  EXPECT_EQ(UsableDataLength(5, -1), 0);
}

// A header cut short: the bytes that are missing read as 0.
struct ShortCase {
  const char* name;
  size_t keep;
  std::vector<QString> messages;
};

class ShortHeaderTest : public LoaderTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortHeaderTest, MissingHeaderBytesCountAsZero) {
  auto bytes = WaveBytes({}, Ramp(100));
  bytes.resize(GetParam().keep);
  EXPECT_EQ(Load(folder.Write("short.wav", bytes)), GetParam().messages);
  EXPECT_EQ(state.DataLength, 0);
}

INSTANTIATE_TEST_SUITE_P(Header, ShortHeaderTest,
                         ::testing::Values(ShortCase{"Empty", 0, {kStereo}},
                                           ShortCase{"EndsBeforeBits", 30, {kNot8Bit}},
                                           ShortCase{"EndsInsideDataSize", 42, {}},
                                           ShortCase{"EndsAtData", 44, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- files that cannot be looked at or opened ---

struct UnreadableCase {
  const char* name;
  bool directory;
  QString message;
};

class UnreadableFileTest : public LoaderTest,
                           public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFileTest, SaysSoAndKeepsThePreviousData) {
  const auto previous = Ramp(321);
  ASSERT_TRUE(Load(folder.Wave("previous.wav", {}, previous)).empty());
  const auto before = StoreCopy(state);
  ports.chrval1Counts.clear();

  const QString path = folder.Path(QStringLiteral("gone.wav"));
  if (GetParam().directory) {
    ASSERT_TRUE(QDir().mkdir(path));
  }
  const auto messages = Load(path);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], GetParam().message + u'\n' + path);
  EXPECT_EQ(state.DataLength, 321);
  EXPECT_EQ(StoreCopy(state), before);
  EXPECT_TRUE(ports.chrval1Counts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFileTest,
    ::testing::Values(
        UnreadableCase{"RemovedAfterTheChoice", false, QStringLiteral(u"ファイルが見つかりません")},
        UnreadableCase{"FolderInsteadOfFile", true, QStringLiteral(u"ファイルを開けません")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lampmeter
