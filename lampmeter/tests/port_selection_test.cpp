// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/port_selection.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/testing/fake_ports.h"
#include "common/testing/row_name.h"
#include "meter_fixture.h"

namespace lampmeter {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// The first two texts are plain notices that go with a refusal, while kUnknown is a question whose
// answer decides. The tests compare whole strings, so the half-width katakana have to match
// exactly.
const QString kDosV = QStringLiteral(u"機種はDOSVだと思います。もう一度ｱﾄﾞﾚｽを設定して下さい");
const QString kPc98 = QStringLiteral(u"機種はPC98だと思います。もう一度ｱﾄﾞﾚｽを設定して下さい");
const QString kUnknown =
    QStringLiteral(u"機種が不明か、双方向仕様ではないと思います。このｱﾄﾞﾚｽで強行突破しますか？");

// The meter rig plus the address menu, with the window's load run.
template <typename PortsT>
struct SelectionRig : MeterRig<PortsT> {
  // Filling the address table here gives every test the state that follows the window's load. The
  // default subtype 0 passes the check for the DOS/V addresses without a message.
  explicit SelectionRig(int32_t subtype = 0) : keyboard(subtype) { selection.FillAddressTable(); }
  FakeKeyboard keyboard;
  FlagTimer timer2;
  // Declared last because it is built from keyboard and timer2, which must exist first. The this->
  // is required: the base class depends on PortsT, so its members are not found by plain name.
  PortSelection selection{this->engine, timer2, this->ports, this->desktop, keyboard};
};

TEST(AddressTableTest, HoldsTheAddressesOfItems1345) {
  SelectionRig<ScriptedPorts> rig;
  // The table is indexed by menu item: 1 holds the PC-98 address 0x40, and 3, 4 and 5 hold the
  // DOS/V ports. The other entries stay 0.
  EXPECT_EQ(rig.State().AddressTable,
            (std::array<int16_t, 8>{0, 0x40, 0, 0x3BC, 0x378, 0x278, 0, 0}));
  EXPECT_EQ(rig.selection.CheckedItem(), 0);
  EXPECT_FALSE(rig.timer2.IsEnabled());
}

// --- the family check ---

struct ChoiceCase {
  const char* name;
  int32_t subtype;
  int item;
  // Also selects the expected message kind: a row with an answer expects a question, a row without
  // one expects a notice.
  std::optional<bool> answer;  // the answer to the question, when one is asked
  std::optional<QString> message;
  bool accepted;
};

class AddressChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AddressChoiceTest, AcceptsOrRefusesByTheKeyboardSubtype) {
  const ChoiceCase& c = GetParam();
  SelectionRig<ScriptedPorts> rig(c.subtype);  // no port call may happen
  if (c.answer) rig.desktop.answers.push_back(*c.answer);

  rig.selection.AddressItemChosen(c.item);

  std::vector<QString> expected;
  if (c.message) expected.push_back(*c.message);
  // Has to be an ASSERT, since shown[0] is read next and must exist.
  ASSERT_EQ(rig.desktop.Texts(), expected);
  if (c.message) {
    EXPECT_EQ(rig.desktop.shown[0].kind,
              c.answer ? FakeDesktop::Shown::Kind::kQuestion : FakeDesktop::Shown::Kind::kInfo);
    EXPECT_EQ(rig.desktop.shown[0].icon, platform::Desktop::Icon::kNone);
  }
  // The keyboard is queried exactly once per choice, with argument 1, whichever way the check
  // goes.
  EXPECT_EQ(rig.keyboard.asked, std::vector<int32_t>{1});
  // The result is dereferenced without a test for end(), so a row's item must be listed in
  // kAddressItems.
  const auto& item = *std::find_if(kAddressItems.begin(), kAddressItems.end(),
                                   [&](const AddressItem& i) { return i.index == c.item; });
  if (c.accepted) {
    EXPECT_EQ(rig.State().PortAddress, item.address);
    // The family comes from the chosen item, not from the keyboard: subtype 7 answered yes on item
    // 1 leaves the family of item 1 in the state.
    EXPECT_EQ(rig.State().MachineKind, item.family);
    EXPECT_TRUE(rig.timer2.IsEnabled());
    EXPECT_EQ(rig.selection.CheckedItem(), c.item);
  } else {
    EXPECT_EQ(rig.State().PortAddress, 0);
    EXPECT_EQ(rig.State().MachineKind, platform::MachineFamily::kNone);
    EXPECT_FALSE(rig.timer2.IsEnabled());
    EXPECT_TRUE(rig.selection.IsChecked(0));
  }
  EXPECT_FALSE(rig.desktop.Ended());
}

// Subtypes 0 and 4 count as DOS/V, and 0x0D01, 0x0D02 and 0x0D04 as PC-98. Others such as 7,
// 0x0D05 and -1 lead to the question, where a yes accepts an address of either family.
INSTANTIATE_TEST_SUITE_P(
    Families, AddressChoiceTest,
    ::testing::Values(ChoiceCase{"DosV4RefusesPc98Address", 4, 1, {}, kDosV, false},
                      ChoiceCase{"DosV0TakesPort2", 0, 4, {}, {}, true},
                      ChoiceCase{"DosV4TakesPort1", 4, 3, {}, {}, true},
                      ChoiceCase{"Pc98_0D02RefusesDosVAddress", 0x0D02, 4, {}, kPc98, false},
                      ChoiceCase{"Pc98_0D01TakesPc98Address", 0x0D01, 1, {}, {}, true},
                      ChoiceCase{"Pc98_0D04TakesPc98Address", 0x0D04, 1, {}, {}, true},
                      ChoiceCase{"Unknown7AnsweredYesTakesPort3", 7, 5, true, kUnknown, true},
                      ChoiceCase{"Unknown7AnsweredNoRefuses", 7, 5, false, kUnknown, false},
                      ChoiceCase{"Unknown7AnsweredYesTakesPc98Address", 7, 1, true, kUnknown, true},
                      ChoiceCase{"Unknown0D05Asks", 0x0D05, 1, false, kUnknown, false},
                      ChoiceCase{"UnknownNegativeAsks", -1, 4, false, kUnknown, false}),
    testing_support::RowName());

TEST(AddressChoiceTest, OffNeedsNoCheck) {
  SelectionRig<ScriptedPorts> rig(7);  // a check would ask a question, and none is scripted
  rig.selection.AddressItemChosen(0);
  EXPECT_TRUE(rig.desktop.shown.empty());
  EXPECT_TRUE(rig.keyboard.asked.empty());
  EXPECT_TRUE(rig.selection.IsChecked(0));
  EXPECT_FALSE(rig.timer2.IsEnabled());
}

// On a fresh rig a refusal cannot be told from a reset to 0. Choosing item 4 first shows that
// refusing item 1 leaves 0x378, its family and its check mark as they were.
TEST(AddressChoiceTest, RefusalKeepsTheAddressInForce) {
  SelectionRig<ScriptedPorts> rig(0);
  rig.selection.AddressItemChosen(4);
  rig.selection.AddressItemChosen(1);  // a PC-98 address on a DOS/V machine
  EXPECT_EQ(rig.desktop.Texts(), std::vector<QString>{kDosV});
  EXPECT_EQ(rig.State().PortAddress, 0x378);
  EXPECT_EQ(rig.State().MachineKind, platform::MachineFamily::kDosV);
  EXPECT_TRUE(rig.selection.IsChecked(4));
}

// --- the trigger poll ---

struct PollCase {
  const char* name;
  int item;
  // The port the poll must read, which is offset from the chosen address: 0x378 gives 0x379, but
  // the PC-98 address 0x40 gives 0x42.
  int16_t statusPort;
  int16_t status;
  bool starts;
};

class TriggerPollTest : public ::testing::TestWithParam<PollCase> {};

TEST_P(TriggerPollTest, StartsPlaybackWhileTheWatchedBitIsSet) {
  const PollCase& c = GetParam();
  // The subtype has to suit the item's family, or the choice would be refused and the poll timer
  // would stay off.
  SelectionRig<ScriptedPorts> rig(c.item == 1 ? 0x0D01 : 0);
  // A recognisable value: SpeedSetting becomes 99 only if playback start takes over the control,
  // and stays 0 otherwise.
  rig.controls.speed = 99;
  rig.selection.AddressItemChosen(c.item);
  ASSERT_TRUE(rig.timer2.IsEnabled());

  rig.ports.ExpectRead(c.statusPort, c.status);
  rig.selection.TriggerPoll();
  rig.ports.VerifyDone();
  EXPECT_EQ(rig.timer1.IsEnabled(), c.starts);
  EXPECT_EQ(rig.State().SpeedSetting, c.starts ? 99 : 0);
}

// DOS/V ports watch bit 7 (0x80) and PC-98 watches bit 2 (0x04). The values 0x7F and 0xFB set
// every bit but the watched one, and 0xFF shows that extra bits do not prevent a start.
INSTANTIATE_TEST_SUITE_P(StatusBits, TriggerPollTest,
                         ::testing::Values(PollCase{"Port2Bit7Set", 4, 0x379, 0x80, true},
                                           PollCase{"Port2OtherBitsOnly", 4, 0x379, 0x7F, false},
                                           PollCase{"Port1AllBits", 3, 0x3BD, 0xFF, true},
                                           PollCase{"Port3Clear", 5, 0x279, 0x00, false},
                                           PollCase{"Pc98Bit2Set", 1, 0x42, 0x04, true},
                                           PollCase{"Pc98OtherBitsOnly", 1, 0x42, 0xFB, false}),
                         testing_support::RowName());

// The poll is called directly, although timer2 is off while no address is chosen, to show that
// address 0 alone keeps it from reading.
TEST(TriggerPollTest, ReadsNothingWithoutAPort) {
  SelectionRig<ScriptedPorts> rig;
  rig.selection.TriggerPoll();  // any read would fail the test
  EXPECT_FALSE(rig.timer1.IsEnabled());
}

TEST(TriggerPollTest, HeldSwitchRestartsPlaybackOnceItEnds) {
  // MemoryPorts keeps the status byte between reads, so the switch stays held for all three polls
  // without a scripted read for each.
  SelectionRig<MemoryPorts> rig(0);
  rig.Fill(128, 0);
  rig.selection.AddressItemChosen(4);
  rig.ports.space[0x379] = 0x80;
  for (int poll = 0; poll < 3; ++poll) {
    rig.selection.TriggerPoll();
    EXPECT_EQ(rig.PlayToEnd(), 3);  // 64, 128, then the stop
  }
  // Each run writes on its two playing ticks and not on the stopping one, so three runs give 6
  // writes.
  EXPECT_EQ(rig.ports.writes.size(), 6u);
}

TEST(TriggerPollTest, WithoutAFileItEndsTheProgram) {
  SelectionRig<ScriptedPorts> rig(0);
  // With this caption in place of a file path, the start triggered by the poll shows the message
  // and ends the program.
  rig.controls.caption = QStringLiteral("LAMPMETER");
  rig.selection.AddressItemChosen(4);
  rig.ports.ExpectRead(0x379, 0x80);
  rig.selection.TriggerPoll();
  EXPECT_EQ(rig.desktop.Texts(),
            std::vector<QString>{QStringLiteral(u"ファイルが指定されていません。")});
  EXPECT_TRUE(rig.desktop.Ended());
}

TEST(TriggerPollTest, AnotherAddressIsWatchedFromTheNextPoll) {
  SelectionRig<ScriptedPorts> rig(0);
  rig.selection.AddressItemChosen(4);
  // Status 0 keeps playback from starting, so the two polls differ only in the port they read,
  // 0x379 and then 0x279.
  rig.ports.ExpectRead(0x379, 0);
  rig.selection.TriggerPoll();
  rig.selection.AddressItemChosen(5);
  rig.ports.ExpectRead(0x279, 0);
  rig.selection.TriggerPoll();
}

// "OFF" after 0x378: the poll goes on and still starts playback, the needle moves, and no lamp
// byte is written.
TEST(OffTest, KeepsThePollAndStopsTheLampWrites) {
  SelectionRig<ScriptedPorts> rig(0);
  rig.Fill(640, 0);
  rig.selection.AddressItemChosen(4);
  // Choosing item 0 clears only the machine family. The address survives, which is why the poll
  // below still reads 0x379 and reacts to bit 7.
  rig.selection.AddressItemChosen(0);
  EXPECT_EQ(rig.State().MachineKind, platform::MachineFamily::kNone);
  EXPECT_EQ(rig.State().PortAddress, 0x378);
  EXPECT_TRUE(rig.selection.IsChecked(0));
  EXPECT_TRUE(rig.timer2.IsEnabled());

  rig.ports.ExpectRead(0x379, 0x80);
  rig.selection.TriggerPoll();
  EXPECT_TRUE(rig.timer1.IsEnabled());
  // Taken after the poll and before the tick, so a changed image can come only from the tick.
  const QImage before = rig.dial.Image();
  rig.engine.PlaybackTick();  // a write would fail the script
  EXPECT_NE(rig.dial.Image(), before);
}

}  // namespace
}  // namespace lampmeter
