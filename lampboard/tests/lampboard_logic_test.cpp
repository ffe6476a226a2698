#include "lampboard/lampboard_logic.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "lampboard/tests/memory_io_space.h"

namespace lampboard {
namespace {

struct PortCase {
  const char* name;
  uint16_t address;
  const char* caption;
  uint16_t statusPort;
  int startBit;
};

void PrintTo(const PortCase& c, std::ostream* out) {
  *out << c.name;
}

class BoardPortTest : public testing::TestWithParam<PortCase> {};

TEST_P(BoardPortTest, StatusPortStartBitAndCaption) {
  const PortCase& c = GetParam();
  EXPECT_EQ(AddressCaption(c.address), QString::fromUtf8(c.caption));
  EXPECT_EQ(StatusPortOf(c.address), c.statusPort);
  EXPECT_EQ(StartBitOf(c.address), c.startBit);
  const auto others = OtherBitsOf(c.address);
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

INSTANTIATE_TEST_SUITE_P(Ports, BoardPortTest,
                         testing::Values(PortCase{"Pc98", 0x40, "40H(PC98)", 0x42, 2},
                                         PortCase{"Port1", 0x3BC, "3BCH(DOS/V PORT1)", 0x3BD, 7},
                                         PortCase{"Port2", 0x378, "378H(DOS/V PORT2)", 0x379, 7},
                                         PortCase{"Port3", 0x278, "278H(DOS/V PORT3)", 0x279, 7}),
                         [](const testing::TestParamInfo<PortCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ByteTextTest, TwoUpperCaseDigits) {
  EXPECT_EQ(ByteText(0), QStringLiteral("00H"));
  EXPECT_EQ(ByteText(7), QStringLiteral("07H"));
  EXPECT_EQ(ByteText(0xAB), QStringLiteral("ABH"));
  EXPECT_EQ(ByteText(0xFF), QStringLiteral("FFH"));
}

class LampBoardTest : public testing::Test {
 protected:
  QString SettingsPath() const { return dir.filePath(QStringLiteral("lampboard.ini")); }
  // Every write the board made went to the status port of `address`.
  void ExpectOnlyStatusWrites(uint16_t statusPort) {
    for (const auto& w : space.writes) {
      EXPECT_EQ(w.port, statusPort) << "wrote " << int(w.value) << " to port " << w.port;
    }
  }

  QTemporaryDir dir;
  MemoryIoSpace space;
};

TEST_F(LampBoardTest, PollTellsWhatChanged) {
  LampBoard board(&space, SettingsPath());
  ASSERT_EQ(board.Address(), kDefaultAddress);
  space.bytes[0x378] = 0x07;
  space.bytes[0x379] = 0x38;

  LampBoard::Changes first = board.Poll();
  EXPECT_TRUE(first.data && first.status) << "the first reading shows everything";
  EXPECT_EQ(board.DataByte(), 0x07);
  EXPECT_EQ(board.StatusByte(), 0x38);
  EXPECT_TRUE(board.LampLit(0) && board.LampLit(2) && !board.LampLit(3));

  EXPECT_FALSE(board.Poll().Any());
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
  LampBoard board(&space, SettingsPath());
  space.bytes[0x379] = 0x38;  // other status lines as some other program left them
  space.bytes[0x378] = 0x5A;

  board.Press(board.StartBit());
  EXPECT_EQ(space.bytes[0x379], 0xB8);
  board.Release(board.StartBit());
  EXPECT_EQ(space.bytes[0x379], 0x38);
  EXPECT_EQ(space.bytes[0x378], 0x5A);
  EXPECT_EQ(space.writes, (std::vector<MemoryIoSpace::PortWrite>{{0x379, 0xB8}, {0x379, 0x38}}));
}

TEST_F(LampBoardTest, LatchKeepsTheBitUntilTheNextPress) {
  LampBoard board(&space, SettingsPath());
  board.SetMode(SwitchMode::Latch);
  board.Press(3);
  board.Release(3);
  EXPECT_EQ(space.bytes[0x379], 0x08);
  board.Press(3);
  board.Release(3);
  EXPECT_EQ(space.bytes[0x379], 0x00);
  ExpectOnlyStatusWrites(0x379);
}

TEST_F(LampBoardTest, LatchFlipsABitSetBeforeTheBoardStarted) {
  // Left set by an earlier run; the latch must be able to clear it.
  space.bytes[0x379] = 0x80;
  LampBoard board(&space, SettingsPath());
  board.SetMode(SwitchMode::Latch);
  board.Press(7);
  EXPECT_EQ(space.bytes[0x379], 0x00);
}

TEST_F(LampBoardTest, LeavingLatchModeAndClosingLetGoOfHeldBitsOnly) {
  LampBoard board(&space, SettingsPath());
  board.SetMode(SwitchMode::Latch);
  board.Press(7);
  board.Press(4);
  space.bytes[0x379] |= 0x01;  // set by someone else: not the board's to clear
  board.SetMode(SwitchMode::Momentary);
  EXPECT_EQ(space.bytes[0x379], 0x01);

  board.SetMode(SwitchMode::Latch);
  board.Press(6);
  board.ReleaseAll();
  EXPECT_EQ(space.bytes[0x379], 0x01);
  board.ReleaseAll();
  const size_t writes = space.writes.size();
  board.ReleaseAll();
  EXPECT_EQ(space.writes.size(), writes) << "nothing held, nothing written";
}

TEST_F(LampBoardTest, ChangingPortLetsGoOfTheOldOneAndWatchesTheNew) {
  LampBoard board(&space, SettingsPath());
  board.SetMode(SwitchMode::Latch);
  board.Press(7);
  ASSERT_EQ(space.bytes[0x379], 0x80);

  board.ChooseAddress(0x40);
  EXPECT_EQ(space.bytes[0x379], 0x00) << "a start bit left on a port no longer shown";
  EXPECT_EQ(board.StatusPort(), 0x42);
  space.bytes[0x40] = 0x0F;
  EXPECT_TRUE(board.Poll().data);
  EXPECT_EQ(board.DataByte(), 0x0F);
  board.Press(board.StartBit());
  EXPECT_EQ(space.bytes[0x42], 0x04);
  EXPECT_EQ(space.bytes[0x40], 0x0F);
}

TEST_F(LampBoardTest, ChoicesAreKeptForTheNextRun) {
  {
    LampBoard board(&space, SettingsPath());
    board.ChooseAddress(0x278);
    board.SetMode(SwitchMode::Latch);
  }
  LampBoard again(&space, SettingsPath());
  EXPECT_EQ(again.Address(), 0x278);
  EXPECT_EQ(again.Mode(), SwitchMode::Latch);
}

TEST_F(LampBoardTest, AStoredAddressOutsideTheMenuFallsBackToTheDefault) {
  for (const char* stored : {"889", "65600", "-1", "abc"}) {
    {
      QSettings settings(SettingsPath(), QSettings::IniFormat);
      settings.setValue("Board/Address", QString::fromLatin1(stored));
    }
    LampBoard board(&space, SettingsPath());
    EXPECT_EQ(board.Address(), kDefaultAddress) << stored;
  }
  LampBoard board(&space, SettingsPath());
  board.ChooseAddress(0x379);  // not a printer port of the menu
  EXPECT_EQ(board.Address(), kDefaultAddress);
}

TEST_F(LampBoardTest, UnpluggedBoardTouchesNothing) {
  LampBoard board(nullptr, SettingsPath(), QStringLiteral("no space"));
  EXPECT_FALSE(board.Plugged());
  EXPECT_EQ(board.UnpluggedReason(), QStringLiteral("no space"));
  EXPECT_FALSE(board.Poll().Any());
  board.Press(7);
  board.Release(7);
  board.ReleaseAll();
  EXPECT_EQ(board.StatusByte(), 0);
}

TEST(OpenSharedIoSpaceTest, FailureGivesAMessage) {
  QTemporaryDir dir;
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
  one->Write(0x378, 0x3F);
  EXPECT_EQ(two->Read(0x378), 0x3F);
  EXPECT_EQ(two->Where(), path);
}

}  // namespace
}  // namespace lampboard
