// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/wave_loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/testing/fake_platform.h"
#include "common/testing/fake_ports.h"
#include "common/testing/row_name.h"
#include "lampmeter/chooser_state.h"
#include "wave_file.h"

namespace lampmeter {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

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

  ASSERT_EQ(Load(folder.Wave("rejected.wav", GetParam().layout, Ramp(300))),
            std::vector<QString>{GetParam().message});
  EXPECT_EQ(desktop.shown.at(0).icon, platform::Desktop::Icon::kNone);
  EXPECT_EQ(desktop.shown.at(0).kind, FakeDesktop::Shown::Kind::kInfo);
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
    testing_support::RowName());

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
    testing_support::RowName());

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
                         testing_support::RowName());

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
                         testing_support::RowName());

// --- the same loader over a file in memory ---

// The fuzz target reads through the memory file: it must see what a file on disk shows, short
// reads and reads past the end included.
TEST_F(LoaderTest, AFileInMemoryLoadsAsTheSameFileOnDisk) {
  WaveLayout stereo;
  stereo.channels = 2;
  const std::vector<std::vector<uint8_t>> files = {
      WaveBytes({}, Ramp(700)), WaveBytes(stereo, Ramp(10)), std::vector<uint8_t>(30001, 1),
      std::vector<uint8_t>(23, 1)};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const QString path = folder.Write(QStringLiteral("same%1.wav").arg(i), files[i]);
    MeterState onDisk;
    FakeDesktop diskDesktop;
    ChosenPath = path;
    LoadWave(onDisk, ports, diskDesktop);

    MeterState inMemory;
    FakeDesktop memoryDesktop;
    MemoryWaveFile file(std::span(reinterpret_cast<const char*>(files[i].data()), files[i].size()));
    LoadWave(inMemory, file, path, ports, memoryDesktop);
    EXPECT_EQ(memoryDesktop.Texts(), diskDesktop.Texts());
    EXPECT_EQ(inMemory.DataLength, onDisk.DataLength);
    EXPECT_EQ(StoreCopy(inMemory), StoreCopy(onDisk));
  }
}

// --- files that cannot be looked at or opened ---

// What stands at the chosen path instead of a readable sound file.
enum class Stand { kNothing, kFolder, kFifo, kDevice };

struct UnreadableCase {
  const char* name;
  Stand stand;
  QString message;
};

class UnreadableFileTest : public LoaderTest,
                           public ::testing::WithParamInterface<UnreadableCase> {};

// A FIFO or a device put in place of a listed file must be refused at once: a blocking open of a
// FIFO would hang the program until some writer came, and a device reads as endless bytes.
TEST_P(UnreadableFileTest, SaysSoAtOnceAndKeepsThePreviousData) {
  const auto previous = Ramp(321);
  ASSERT_TRUE(Load(folder.Wave("previous.wav", {}, previous)).empty());
  const auto before = StoreCopy(state);
  ports.chrval1Counts.clear();

  QString path = folder.Path(QStringLiteral("gone.wav"));
  switch (GetParam().stand) {
    case Stand::kNothing:
      break;
    case Stand::kFolder:
      ASSERT_TRUE(QDir().mkdir(path));
      break;
    case Stand::kFifo:
      ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
      break;
    case Stand::kDevice:
      path = QStringLiteral("/dev/zero");
      break;
  }
  // Should the loader block in the FIFO's open, a writer that comes and goes after two seconds
  // frees it, so that the test fails on its message instead of hanging.
  std::atomic<bool> done = false;
  std::thread unblock([&] {
    for (int i = 0; i < 200 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  const auto messages = Load(path);
  done = true;
  unblock.join();

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], GetParam().message + u'\n' + path);
  EXPECT_EQ(state.DataLength, 321);
  EXPECT_EQ(StoreCopy(state), before);
  EXPECT_TRUE(ports.chrval1Counts.empty());
}

const QString kCannotOpen = QStringLiteral(u"ファイルを開けません");

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFileTest,
    ::testing::Values(UnreadableCase{"RemovedAfterTheChoice", Stand::kNothing,
                                     QStringLiteral(u"ファイルが見つかりません")},
                      UnreadableCase{"FolderInsteadOfFile", Stand::kFolder, kCannotOpen},
                      UnreadableCase{"FifoInsteadOfFile", Stand::kFifo, kCannotOpen},
                      UnreadableCase{"DeviceInsteadOfFile", Stand::kDevice, kCannotOpen}),
    testing_support::RowName());

}  // namespace
}  // namespace lampmeter
