// SPDX-License-Identifier: GPL-3.0-or-later
#include "modelguess/modelguess_logic.h"

#include <gtest/gtest.h>

#include <ostream>

#include "common/testing/fake_platform.h"
#include "common/testing/row_name.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

using modelguess::MachineFamilyMessage;
using modelguess::ReportMachineFamily;

// Checks the subtype decision and its delivery separately. A table drives MachineFamilyMessage
// directly with values at the range edges, while the last test runs ReportMachineFamily against a
// fake keyboard and desktop that record what they were asked and shown. The expected texts are
// repeated here instead of shared with the logic, so an accidental edit there fails a row.
const char16_t kDosV[] = u"機種はDOSVだと思います。";
const char16_t kPc98[] = u"機種はPC98だと思います。";
const char16_t kVxUx[] = u"機種はPC9801VX(UX)だと思います。";
const char16_t kXl[] = u"機種はPC98XLだと思います。";
const char16_t kUnknown[] = u"機種が不明です。どうもすみません。";

struct FamilyRow {
  const char* name;
  // The lowest row is written as -2147483647 - 1 because the literal 2147483648 does not fit a
  // 32-bit int.
  int32_t subtype;
  const char16_t* message;
};

class Family : public testing::TestWithParam<FamilyRow> {};

TEST_P(Family, MessageForSubtype) {
  EXPECT_EQ(MachineFamilyMessage(GetParam().subtype), QStringView(GetParam().message));
}

// Every subtype on and next to the edges of each class.
INSTANTIATE_TEST_SUITE_P(
    Table, Family,
    testing::Values(FamilyRow{"DosVLowest", 0, kDosV}, FamilyRow{"DosVHighest", 4, kDosV},
                    FamilyRow{"AboveDosV", 5, kUnknown}, FamilyRow{"BelowPc98", 3328, kUnknown},
                    FamilyRow{"Pc98", 3329, kPc98}, FamilyRow{"Pc9801VxUx", 3330, kVxUx},
                    FamilyRow{"Pc98Xl", 3331, kXl}, FamilyRow{"Pc98Other", 3332, kPc98},
                    FamilyRow{"AbovePc98", 3333, kUnknown}, FamilyRow{"Negative", -1, kUnknown},
                    FamilyRow{"Lowest", -2147483647 - 1, kUnknown},
                    FamilyRow{"Highest", 2147483647, kUnknown}),
    testing_support::RowName());

TEST(Report, AsksForTheSubtypeAndShowsOnePlainBox) {
  // This subtype has a message of its own, so a lost or altered value would show a different text.
  FakeKeyboard keyboard(0x0D03);
  FakeDesktop desktop;
  ReportMachineFamily(keyboard, desktop);
  // Comparing the whole vector proves both the argument and that the keyboard was asked once.
  EXPECT_EQ(keyboard.asked, std::vector<int32_t>{1});
  // Stops the test here on an empty list, as the lines below index its first entry.
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_EQ(desktop.shown[0].kind, FakeDesktop::Shown::Kind::kInfo);
  EXPECT_EQ(desktop.shown[0].text, QStringView(kXl));
  EXPECT_EQ(desktop.shown[0].icon, platform::Desktop::Icon::kNone);
  EXPECT_EQ(desktop.endCalls, 0);
}

}  // namespace
