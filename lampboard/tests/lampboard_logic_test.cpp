// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampboard/lampboard_logic.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <climits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/testing/child_check.h"
#include "common/testing/private_mounts.h"
#include "common/testing/row_name.h"
#include "common/testing/waveform_readers.h"
#include "lampboard/tests/manual_clock.h"
#include "lampboard/tests/memory_io_space.h"

namespace lampboard {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// The expected values are written out here by hand, so a wrong entry in the shared table cannot
// confirm itself. The start bit counts from 0 at the low end, so 7 stands for mask 0x80.
struct PortCase {
  const char* name;
  uint16_t address;
  const char* caption;
  uint16_t statusPort;
  int startBit;
};

class BoardPortTest : public testing::TestWithParam<PortCase> {};

// The one printer-port table that lampmeter's address menu and trigger poll use as well.
TEST_P(BoardPortTest, StatusPortStartBitAndCaption) {
  const PortCase& c = GetParam();
  ASSERT_TRUE(IsBoardAddress(c.address));
  EXPECT_EQ(AddressCaption(c.address), QString::fromUtf8(c.caption));
  const StatusLine line = StatusLineOfBoard(c.address);
  EXPECT_EQ(line.port, c.statusPort);
  EXPECT_EQ(line.bit, c.startBit);
  EXPECT_EQ(line.Mask(), 1 << c.startBit);
  const auto others = OtherBitsOf(c.address);
  // The mask gathers the bits met so far, beginning with the start bit. For 40H it begins at 0x04
  // and bits 0, 1 and 3 to 7 fill it up. The AND in the loop catches a bit that comes twice, the
  // final 0xFF a bit left out.
  int mask = 1 << c.startBit;
  for (size_t i = 0; i < others.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(others[i - 1], others[i]) << "lowest bit first";
    }
    EXPECT_EQ(mask & (1 << others[i]), 0) << "bit " << others[i] << " twice";
    mask |= 1 << others[i];
  }
  EXPECT_EQ(mask, 0xFF) << "the small switches and the start switch cover the byte once";
}

// The first row keeps the code from assuming one layout: its status port is the address + 2 with
// start bit 2, while the other three use the address + 1 with bit 7.
INSTANTIATE_TEST_SUITE_P(Ports, BoardPortTest,
                         testing::Values(PortCase{"Pc98", 0x40, "40H(PC98)", 0x42, 2},
                                         PortCase{"Port1", 0x3BC, "3BCH(DOS/V PORT1)", 0x3BD, 7},
                                         PortCase{"Port2", 0x378, "378H(DOS/V PORT2)", 0x379, 7},
                                         PortCase{"Port3", 0x278, "278H(DOS/V PORT3)", 0x279, 7}),
                         testing_support::RowName());

TEST(BoardPortTest, OnlyTheDataPortsOfTheTableAreBoardAddresses) {
  EXPECT_EQ(kPrinterPorts.size(), 4u);
  // 0x42, 0x379 and 0x3BD are status ports of the table, so being near a data port is not enough.
  // 0x1378 ends in the same digits as 0x378 and would pass if the upper bits were dropped before
  // the comparison.
  for (uint16_t address : {0, 0x41, 0x42, 0x379, 0x3BD, 0x1378}) {
    EXPECT_FALSE(IsBoardAddress(address)) << address;
    EXPECT_TRUE(AddressCaption(address).isEmpty()) << address;
  }
}

// The value 7 checks the leading zero and 0xAB the upper-case letters; the H suffix comes on top
// of the two digits.
TEST(ByteTextTest, TwoUpperCaseDigits) {
  EXPECT_EQ(ByteText(0), QStringLiteral("00H"));
  EXPECT_EQ(ByteText(7), QStringLiteral("07H"));
  EXPECT_EQ(ByteText(0xAB), QStringLiteral("ABH"));
  EXPECT_EQ(ByteText(0xFF), QStringLiteral("FFH"));
}

// Each test builds its own board in its body from pointers to the members here. The board is
// therefore destroyed before the space and the clock it works on, and every test starts with an
// empty settings folder.
class LampBoardTest : public testing::Test {
 protected:
  QString SettingsPath() const { return dir.filePath(QStringLiteral("lampboard.ini")); }
  // Every write the board made went to the status port of `address`.
  void ExpectOnlyStatusWrites(uint16_t statusPort) {
    // With no writes at all this loop passes, so a caller has to check as well that the status
    // byte really changed.
    for (const auto& w : space.writes) {
      EXPECT_EQ(w.port, statusPort) << "wrote " << int(w.value) << " to port " << w.port;
    }
  }

  QTemporaryDir dir;
  MemoryIoSpace space;
  ManualClock clock{1000};
};

TEST_F(LampBoardTest, PollTellsWhatChanged) {
  // The third argument is the reason to show when there is no space, empty here because there is
  // one. The fourth puts the board on the manual clock, so time moves only when a test advances
  // it.
  LampBoard board(&space, SettingsPath(), {}, &clock);
  ASSERT_EQ(board.Address(), kDefaultAddress);
  space.bytes[0x378] = 0x07;
  space.bytes[0x379] = 0x38;

  LampBoard::Changes first = board.Poll();
  EXPECT_TRUE(first.data && first.status) << "the first reading shows everything";
  EXPECT_EQ(board.DataByte(), 0x07);
  EXPECT_EQ(board.StatusByte(), 0x38);
  // 0x07 has bits 0, 1 and 2 set, so lamp 3 is the first dark one.
  EXPECT_TRUE(board.LampLit(0) && board.LampLit(2) && !board.LampLit(3));

  EXPECT_FALSE(board.Poll().Any());
  // From here one byte changes at a time, which shows that the two flags are set independently and
  // that a poll reports a change against the poll before it.
  space.bytes[0x378] = 0xFF;
  LampBoard::Changes data = board.Poll();
  EXPECT_TRUE(data.data);
  EXPECT_FALSE(data.status);
  space.bytes[0x379] = 0x39;
  LampBoard::Changes status = board.Poll();
  EXPECT_FALSE(status.data);
  EXPECT_TRUE(status.status);
  EXPECT_TRUE(space.writes.empty()) << "watching writes nothing";
}

TEST_F(LampBoardTest, MomentaryPressSetsOnlyTheStartBitWhileHeld) {
  LampBoard board(&space, SettingsPath(), {}, &clock);
  space.bytes[0x379] = 0x38;  // other status lines as some other program left them
  space.bytes[0x378] = 0x5A;

  board.Press(board.StartBit());
  // 0x38 | 0x80 = 0xB8: the press adds its bit to what the port holds and must not write a bare
  // 0x80, which would drop the other program's lines.
  EXPECT_EQ(space.bytes[0x379], 0xB8);
  // 400 ms is well past the least hold of 150 ms, so the release below clears the bit at once and
  // needs no LetGoDue().
  clock.Advance(400);
  EXPECT_EQ(space.bytes[0x379], 0xB8);
  board.Release(board.StartBit());
  EXPECT_EQ(space.bytes[0x379], 0x38);
  EXPECT_EQ(space.bytes[0x378], 0x5A);
  EXPECT_EQ(space.writes, (std::vector<MemoryIoSpace::PortWrite>{{0x379, 0xB8}, {0x379, 0x38}}));
}

// A click shorter than lampmeter's 100 ms poll of the start switch went unseen; the bit of a
// momentary press now stays set for 150 ms from the press, however soon the release comes.
struct HoldCase {
  const char* name;
  // The start is a signed 32-bit count so that a row can begin just below the point where the
  // counter wraps.
  int32_t start;                             // the tick count at the first press
  std::vector<std::pair<int, int>> presses;  // (press, release) in ms after the start
  int clearedAt;  // when the bit must be clear again, in ms after the start
};

class HoldTest : public testing::TestWithParam<HoldCase> {};

TEST_P(HoldTest, AMomentaryPressHoldsItsBitForTheLeastHold) {
  const HoldCase& c = GetParam();
  QTemporaryDir dir;
  MemoryIoSpace space;
  ManualClock clock(c.start);
  LampBoard board(&space, dir.filePath(QStringLiteral("lampboard.ini")), {}, &clock);
  const int bit = board.StartBit();
  int at = 0;
  // The rows give times counted from the start, but the clock takes steps. This turns one into the
  // other and remembers the present time, so the times in a row must not go backwards.
  auto moveTo = [&](int ms) {
    clock.Advance(ms - at);
    at = ms;
  };
  // Holds the answer of LetGoDue() right after the last release: the milliseconds until a bit is
  // due, or -1 when none is waiting.
  int dueIn = -1;
  for (const auto& [press, release] : c.presses) {
    moveTo(press);
    board.Press(bit);
    EXPECT_TRUE(space.bytes[0x379] & 0x80) << "pressed at " << press;
    moveTo(release);
    board.Release(bit);
    dueIn = board.LetGoDue();
  }
  // Rows whose last release comes at or after the end of the hold skip this block, because their
  // bit is already clear. For a release at 30 ms the answer must be 150 - 30 = 120; at 149 ms it
  // is 1 and the bit is still set.
  if (c.clearedAt > at) {
    EXPECT_TRUE(space.bytes[0x379] & 0x80) << "let go before the hold ran out";
    EXPECT_EQ(dueIn, c.clearedAt - at) << "when the window should come back";
    moveTo(c.clearedAt - 1);
    EXPECT_EQ(board.LetGoDue(), 1);
    EXPECT_TRUE(space.bytes[0x379] & 0x80) << "cleared 1 ms early";
    moveTo(c.clearedAt);
  }
  EXPECT_EQ(board.LetGoDue(), -1);
  EXPECT_EQ(space.bytes[0x379], 0) << "still set at " << c.clearedAt;
  // This holds for the row with two clicks too. The second press, at 100 ms, finds the bit still
  // set and writes nothing; it only moves the end of the hold to 100 + 150 = 250 ms.
  EXPECT_EQ(space.writes.size(), 2u) << "one write to set the bit, one to clear it";
}

// In the last row the hold ends 100 ticks beyond INT32_MAX, where a signed count has turned
// negative. Comparing the tick counts directly would end the hold at once or far too late; the
// elapsed time has to be taken as a difference that survives the wrap.
INSTANTIATE_TEST_SUITE_P(
    Clicks, HoldTest,
    testing::Values(HoldCase{"ReleasedAtOnce", 1000, {{0, 0}}, 150},
                    HoldCase{"ReleasedAfter30ms", 1000, {{0, 30}}, 150},
                    HoldCase{"ReleasedJustAtTheHold", 1000, {{0, 150}}, 150},
                    HoldCase{"HeldLongerLetsGoOnRelease", 1000, {{0, 400}}, 400},
                    HoldCase{
                        "SecondClickInTheHoldHoldsFromItsPress", 1000, {{0, 20}, {100, 120}}, 250},
                    HoldCase{"AcrossTheWrapOfTheTickCounter", INT32_MAX - 50, {{0, 10}}, 150}),
    testing_support::RowName());

// The clock stands still throughout, so no hold can run out by itself: the bits are cleared by
// ChooseAddress() and ReleaseAll(). The -1 after each shows that no wait is left over that could
// later clear a bit on the wrong port.
TEST_F(LampBoardTest, HeldBitsGoAtOnceWhenThePortChangesOrTheBoardCloses) {
  LampBoard board(&space, SettingsPath(), {}, &clock);
  board.Press(7);
  board.Release(7);
  ASSERT_EQ(space.bytes[0x379], 0x80);
  board.ChooseAddress(0x278);
  EXPECT_EQ(space.bytes[0x379], 0x00);
  EXPECT_EQ(board.LetGoDue(), -1);

  board.Press(7);
  board.Release(7);
  ASSERT_EQ(space.bytes[0x279], 0x80);
  board.ReleaseAll();
  EXPECT_EQ(space.bytes[0x279], 0x00);
  EXPECT_EQ(board.LetGoDue(), -1);
}

TEST_F(LampBoardTest, LatchedPressesAreNotHeld) {
  LampBoard board(&space, SettingsPath(), {}, &clock);
  board.SetMode(SwitchMode::kLatch);
  board.Press(7);
  board.Release(7);
  // In latch mode a release changes nothing, so there is no bit waiting for its hold to end.
  EXPECT_EQ(board.LetGoDue(), -1);
  board.Press(7);
  EXPECT_EQ(space.bytes[0x379], 0x00) << "the second press flips it back at once";
}

TEST_F(LampBoardTest, PollsFastWhileThePortChangesAndSlowlyOnceItRests) {
  LampBoard board(&space, SettingsPath(), {}, &clock);
  board.Poll();
  EXPECT_EQ(board.PollIntervalMs(), kBusyPollMs) << "the first reading counts as a change";
  // The two steps meet the limit exactly: 1 ms before the spell ends the poll is still fast, and
  // at kBusySpellMs it is slow.
  clock.Advance(kBusySpellMs - 1);
  EXPECT_FALSE(board.Poll().Any());
  EXPECT_EQ(board.PollIntervalMs(), kBusyPollMs);
  clock.Advance(1);
  board.Poll();
  EXPECT_EQ(board.PollIntervalMs(), kIdlePollMs);

  space.bytes[0x378] = 0x01;
  clock.Advance(5000);
  EXPECT_TRUE(board.Poll().data);
  EXPECT_EQ(board.PollIntervalMs(), kBusyPollMs) << "a change wakes the poll up again";
  // A whole spell has passed since the last change, so only the new status byte, seen by this same
  // poll, can keep the beat fast.
  clock.Advance(kBusySpellMs);
  space.bytes[0x379] = 0x80;
  EXPECT_TRUE(board.Poll().status);
  EXPECT_EQ(board.PollIntervalMs(), kBusyPollMs) << "so does a switch";
}

// A recording holds each byte the board read, in order, for both viewers; while it runs the poll
// keeps its fast beat.
TEST_F(LampBoardTest, ARecordingHoldsWhatTheBoardReadInOrder) {
  // The waveform readers further down need these programs, so a machine without them skips the
  // test instead of failing it.
  for (const char* tool : {"sigrok-cli", "vcd2fst", "fst2vcd"}) {
    if (!testing_support::HaveCommand(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const QString path = dir.filePath(QStringLiteral("board.vcd"));
  LampBoard board(&space, SettingsPath(), {}, &clock);
  space.bytes[0x378] = 0x01;
  // This reading comes before the recording starts, yet 0x01 is the first value expected in the
  // file: a recording opens with the byte the board already shows.
  board.Poll();
  QString error;
  ASSERT_TRUE(board.StartRecording(path, error)) << error.toStdString();
  EXPECT_EQ(board.RecordingPath(), path);
  // The repeated 0x07 gives one poll without a change. As the clock moves a whole spell before
  // each poll, that one would go slow if the recording did not hold the fast beat. In the file it
  // adds no entry, since only changes appear there.
  const std::vector<uint8_t> lamps = {0x03, 0x07, 0x07, 0xF0};
  for (uint8_t byte : lamps) {
    // The manual clock does not make real time pass; this pause keeps the readings apart in real
    // time as well.
    usleep(2000);
    space.bytes[0x378] = byte;
    clock.Advance(kBusySpellMs);
    board.Poll();
    EXPECT_EQ(board.PollIntervalMs(), kBusyPollMs);
  }
  space.bytes[0x379] = 0x80;
  usleep(2000);
  board.Poll();
  board.StopRecording();
  EXPECT_FALSE(board.Recording());
  EXPECT_TRUE(board.TakeRecordingTrouble().isEmpty());

  const auto sigrok = testing_support::ReadWithSigrok(path.toStdString());
  const auto gtkwave = testing_support::ReadWithGtkwave(path.toStdString());
  ASSERT_TRUE(sigrok && gtkwave);
  for (const testing_support::Waveform& wave : {*sigrok, *gtkwave}) {
    EXPECT_FALSE(wave.Has("378H.OutB") || wave.Has("379H.InpB")) << "samples, not accesses";
    EXPECT_EQ(wave.Bytes(testing_support::DataLines("378H")),
              (std::vector<int>{0x01, 0x03, 0x07, 0xF0}));
    // Bit 7 of the status byte carries the name busy. It is set just before the last poll, so the
    // final change must be to 1.
    ASSERT_FALSE(wave.changes.at("379H.busy").empty());
    EXPECT_EQ(wave.changes.at("379H.busy").back().second, 1);
  }

  // A name that cannot be written: the reason, and no recording.
  ASSERT_TRUE(QFile::link(path, dir.filePath(QStringLiteral("link.vcd"))));
  EXPECT_FALSE(board.StartRecording(dir.filePath(QStringLiteral("link.vcd")), error));
  EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
  EXPECT_FALSE(board.Recording());
}

TEST_F(LampBoardTest, LatchKeepsTheBitUntilTheNextPress) {
  LampBoard board(&space, SettingsPath(), {}, &clock);
  board.SetMode(SwitchMode::kLatch);
  board.Press(3);
  board.Release(3);
  EXPECT_EQ(space.bytes[0x379], 0x08);
  board.Press(3);
  board.Release(3);
  EXPECT_EQ(space.bytes[0x379], 0x00);
  ExpectOnlyStatusWrites(0x379);
}

// No poll runs between the board's start and the press, so the flip has to begin from the byte in
// the space and not from a state the board assumes.
TEST_F(LampBoardTest, LatchFlipsABitSetBeforeTheBoardStarted) {
  // Left set by an earlier run; the latch must be able to clear it.
  space.bytes[0x379] = 0x80;
  LampBoard board(&space, SettingsPath(), {}, &clock);
  board.SetMode(SwitchMode::kLatch);
  board.Press(7);
  EXPECT_EQ(space.bytes[0x379], 0x00);
}

TEST_F(LampBoardTest, LeavingLatchModeAndClosingLetGoOfHeldBitsOnly) {
  LampBoard board(&space, SettingsPath(), {}, &clock);
  board.SetMode(SwitchMode::kLatch);
  board.Press(7);
  board.Press(4);
  // The byte is now 0x80 | 0x10 | 0x01 = 0x91. Leaving latch mode must take away just the two bits
  // the board set, which leaves 0x01.
  space.bytes[0x379] |= 0x01;  // set by someone else: not the board's to clear
  board.SetMode(SwitchMode::kMomentary);
  EXPECT_EQ(space.bytes[0x379], 0x01);

  board.SetMode(SwitchMode::kLatch);
  board.Press(6);
  board.ReleaseAll();
  EXPECT_EQ(space.bytes[0x379], 0x01);
  board.ReleaseAll();
  // The count is taken when nothing is held any more, so one further write would mean that
  // ReleaseAll() touches the port without need.
  const size_t writes = space.writes.size();
  board.ReleaseAll();
  EXPECT_EQ(space.writes.size(), writes) << "nothing held, nothing written";
}

TEST_F(LampBoardTest, ChangingPortLetsGoOfTheOldOneAndWatchesTheNew) {
  LampBoard board(&space, SettingsPath(), {}, &clock);
  board.SetMode(SwitchMode::kLatch);
  board.Press(7);
  ASSERT_EQ(space.bytes[0x379], 0x80);

  board.ChooseAddress(0x40);
  EXPECT_EQ(space.bytes[0x379], 0x00) << "a start bit left on a port no longer shown";
  EXPECT_EQ(board.StatusPort(), 0x42);
  space.bytes[0x40] = 0x0F;
  EXPECT_TRUE(board.Poll().data);
  EXPECT_EQ(board.DataByte(), 0x0F);
  // At 40H the start bit is bit 2, hence 0x04 on port 0x42. The data byte at 0x40 must stay as the
  // driving program wrote it.
  board.Press(board.StartBit());
  EXPECT_EQ(space.bytes[0x42], 0x04);
  EXPECT_EQ(space.bytes[0x40], 0x0F);
}

TEST_F(LampBoardTest, ChoicesAreKeptForTheNextRun) {
  {
    // The inner scope ends the first board before the second is built, so the choices can pass
    // between them only through the settings.
    LampBoard board(&space, SettingsPath(), {}, &clock);
    board.ChooseAddress(0x278);
    board.SetMode(SwitchMode::kLatch);
  }
  LampBoard again(&space, SettingsPath(), {}, &clock);
  EXPECT_EQ(again.Address(), 0x278);
  EXPECT_EQ(again.Mode(), SwitchMode::kLatch);
}

// Waits for a child that checks a save on a tmpfs of its own: it ends with 0 when its checks
// held, 1 when one failed, and 77 where no tmpfs can be mounted.
void ExpectChildOnATmpfsPassed(pid_t child) {
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code; without this check the status would be read as if
  // it had one.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A choice that could not be kept was dropped without a word, and the next start quietly went
// back to the old port. The first failed save says why, once; each disk is a small tmpfs of the
// test's own.
struct UnsavedRow {
  const char* name;
  // Makes the mounted folder refuse the next save.
  bool (*spoil)(const std::string& folder);
  // Text that must appear in the message of the failed save, beside the path.
  const char* reason;
};

void PrintTo(const UnsavedRow& row, std::ostream* out) {
  *out << row.name;
}

// LampBoardTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class LampBoardUnsavedTest : public LampBoardTest,
                             public testing::WithParamInterface<UnsavedRow> {};

TEST_P(LampBoardUnsavedTest, TheFirstFailedSaveSaysWhereAndWhyOnce) {
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit() runs no destructors, so the child does not remove the temporary folder, which
    // belongs to the parent's copy of the fixture.
    if (!testing_support::PrivateMounts() ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
      _exit(77);
    const QString path =
        QFile::decodeName(folder.c_str()) + QStringLiteral("/orvald/lampboard.ini");
    LampBoard board(&space, path, {}, &clock);
    // This save happens while the disk still takes it. It leaves a good file behind, which the
    // failed save below must not damage.
    board.ChooseAddress(0x278);
    CHILD_CHECK(board.TakeSaveFailure().isEmpty());
    CHILD_CHECK(GetParam().spoil(folder));
    board.ChooseAddress(0x3BC);
    const QString why = board.TakeSaveFailure();
    CHILD_CHECK(why.contains(path));
    CHILD_CHECK(why.contains(QString::fromUtf8(GetParam().reason)));
    // This save fails as well, but the trouble has been told once, so nothing new may be waiting.
    board.SetMode(SwitchMode::kLatch);
    CHILD_CHECK(board.TakeSaveFailure().isEmpty());
    CHILD_CHECK(board.Address() == 0x3BC);  // the board keeps the choice for this run
    // What the next start reads (this process's QSettings would answer from its cache).
    QFile saved(path);
    // 632 is 0x278, the choice saved before the disk was spoiled; 0x3BC would read 956. A failed
    // save thus leaves the old file whole, neither emptied nor cut short.
    CHILD_CHECK(saved.open(QIODevice::ReadOnly) && saved.readAll().contains("Address=632"));
    // The child has to end here. If it went on, it would run the parent's part and wait for a
    // child it does not have.
    InChild([] {});
  }
  ExpectChildOnATmpfsPassed(child);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, LampBoardUnsavedTest,
    testing::Values(UnsavedRow{"FullDisk",
                               [](const std::string& folder) {
                                 const int fd =
                                     open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
                                 const char block[4096] = {};
                                 // Writes until the 64 KiB disk takes no more. The return line
                                 // then looks at errno before close() can change it, and accepts a
                                 // full disk as the only reason for stopping.
                                 while (fd >= 0 && write(fd, block, sizeof block) > 0) {
                                 }
                                 return fd >= 0 && errno == ENOSPC && close(fd) == 0;
                               },
                               "No space left on device"},
                    UnsavedRow{"ReadOnlyDisk",
                               [](const std::string& folder) {
                                 // A remount changes the flags of the mount already there, so
                                 // source, type and data can be null.
                                 return mount(nullptr, folder.c_str(), nullptr,
                                              MS_REMOUNT | MS_RDONLY, nullptr) == 0;
                               },
                               "Read-only file system"}),
    testing_support::RowName());

// A read-only disk on which the settings' folder is still missing: the message gave the file
// missing in it ("No such file or directory"), not the disk that stops the save.
TEST_F(LampBoardTest, AFolderThatCannotBeMadeOnAReadOnlyDiskIsTheReasonGiven) {
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Mounted read-only from the start, so the orvald folder can never be made; in the tests above
    // it exists before the disk is spoiled.
    if (!testing_support::PrivateMounts() ||
        mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
      _exit(77);
    const QString path =
        QFile::decodeName(folder.c_str()) + QStringLiteral("/orvald/lampboard.ini");
    LampBoard board(&space, path, {}, &clock);
    board.ChooseAddress(0x278);
    const QString why = board.TakeSaveFailure();
    CHILD_CHECK(why.contains(path));
    CHILD_CHECK(why.contains(QStringLiteral("Read-only file system")));
    InChild([] {});
  }
  ExpectChildOnATmpfsPassed(child);
}

TEST_F(LampBoardTest, AStoredAddressOutsideTheMenuFallsBackToTheDefault) {
  // 889 is 0x379, a status port. 65600 is 0x10040, which would turn into the valid 0x40 if it were
  // cut to 16 bits before the check. The other two are a negative number and no number at all.
  for (const char* stored : {"889", "65600", "-1", "abc"}) {
    {
      // The inner scope matters: the settings object writes its value out when it is destroyed,
      // before the board reads the file.
      QSettings settings(SettingsPath(), QSettings::IniFormat);
      settings.setValue("Board/Address", QString::fromLatin1(stored));
    }
    LampBoard board(&space, SettingsPath(), {}, &clock);
    EXPECT_EQ(board.Address(), kDefaultAddress) << stored;
  }
  LampBoard board(&space, SettingsPath(), {}, &clock);
  board.ChooseAddress(0x379);  // not a printer port of the menu
  EXPECT_EQ(board.Address(), kDefaultAddress);
}

TEST_F(LampBoardTest, UnpluggedBoardTouchesNothing) {
  LampBoard board(nullptr, SettingsPath(), QStringLiteral("no space"));
  EXPECT_FALSE(board.Plugged());
  EXPECT_EQ(board.UnpluggedReason(), QStringLiteral("no space"));
  // Even the first poll, which otherwise reports both bytes as changed, reports nothing without a
  // space.
  EXPECT_FALSE(board.Poll().Any());
  board.Press(7);
  board.Release(7);
  board.ReleaseAll();
  EXPECT_EQ(board.StatusByte(), 0);
}

TEST(OpenSharedIoSpaceTest, FailureGivesAMessage) {
  QTemporaryDir dir;
  // A file in the folder's place stops the opening for root too, which a folder without write
  // permission would not.
  QFile plain(dir.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  QString error;
  // A plain file where a folder should be: no way to create the space there.
  auto space = OpenSharedIoSpace(error, dir.filePath(QStringLiteral("plain/ports")));
  EXPECT_EQ(space, nullptr);
  EXPECT_FALSE(error.isEmpty());
}

TEST(OpenSharedIoSpaceTest, TwoOpeningsShareTheBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("ports"));
  QString error;
  auto one = OpenSharedIoSpace(error, path);
  auto two = OpenSharedIoSpace(error, path);
  ASSERT_TRUE(one && two) << error.toStdString();
  // The byte goes in through one object and comes out of the other with no reopening or flush
  // between them, as when two programs use the same file.
  one->Write(0x378, 0x3F);
  EXPECT_EQ(two->Read(0x378), 0x3F);
  EXPECT_EQ(two->Where(), path);
}

}  // namespace
}  // namespace lampboard
