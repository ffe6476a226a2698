// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "common/testing/child_check.h"
#include "common/testing/row_name.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// One row is the text of an override and the subtype it means.
struct OverrideCase {
  const char* name;
  const char* text;
  // Empty means that the text is refused as a whole. No part of it is used, so "12x" is not read
  // as 12.
  std::optional<int32_t> expected;
};

class KeyboardOverride : public testing::TestWithParam<OverrideCase> {};

TEST_P(KeyboardOverride, ReadsOneRuleForDecimalAndHex) {
  EXPECT_EQ(platform::ReadKeyboardSubtype(GetParam().text), GetParam().expected);
}

// Accepted numbers run from -2147483648 to 4294967295, in decimal or hex alike. The part above
// INT32_MAX is taken as the same 32 bits with a sign: 4294967295 - 4294967296 gives -1. One step
// outside the range at either end is refused instead of wrapped, which differs from ReadInt for
// INI values.
INSTANTIATE_TEST_SUITE_P(
    Texts, KeyboardOverride,
    testing::Values(
        OverrideCase{"Decimal", "3330", 3330}, OverrideCase{"Hex", "0x0D03", 0x0D03},
        OverrideCase{"UpperHexPrefix", "0X0d04", 0x0D04}, OverrideCase{"Blanks", " \t5 ", 5},
        OverrideCase{"Plus", "+7", 7}, OverrideCase{"NegativeDecimal", "-1", -1},
        OverrideCase{"NegativeHex", "-0x1", -1},
        OverrideCase{"DecimalAllOnesIsMinusOne", "4294967295", -1},
        OverrideCase{"HexAllOnesIsMinusOne", "0xFFFFFFFF", -1},
        OverrideCase{"DecimalAboveInt32Max", "2147483648", INT32_MIN},
        OverrideCase{"LowestDecimal", "-2147483648", INT32_MIN},
        OverrideCase{"LowestHex", "-0x80000000", INT32_MIN},
        OverrideCase{"DecimalBeyond32Bits", "4294967296", std::nullopt},
        OverrideCase{"HexBeyond32Bits", "0x100000000", std::nullopt},
        OverrideCase{"BelowLowest", "-2147483649", std::nullopt},
        OverrideCase{"HugeDecimal", "99999999999999999999999", std::nullopt},
        OverrideCase{"Empty", "", std::nullopt}, OverrideCase{"Letters", "abc", std::nullopt},
        OverrideCase{"TrailingJunk", "12x", std::nullopt},
        OverrideCase{"BareHexPrefix", "0x", std::nullopt},
        OverrideCase{"SignAlone", "-", std::nullopt}, OverrideCase{"TwoSigns", "+-5", std::nullopt},
        OverrideCase{"SignAfterHexPrefix", "0x-1", std::nullopt},
        OverrideCase{"BlankAfterSign", "- 5", std::nullopt},
        OverrideCase{"DecimalPoint", "3.0", std::nullopt}),
    testing_support::RowName());

// One row combines a keyboard model with an override and gives the subtype that results.
struct SubtypeCase {
  const char* name;
  const char* model;
  // Null means that no override is set. An empty or unreadable text has the same effect, and the
  // model decides.
  const char* overrideText;
  int32_t expected;
};

class KeyboardSubtype : public testing::TestWithParam<SubtypeCase> {};

TEST_P(KeyboardSubtype, FromModelAndOverride) {
  const auto& c = GetParam();
  EXPECT_EQ(platform::KeyboardSubtypeFor(c.model, c.overrideText), c.expected);
}

// A readable override wins over the model, even when it contradicts it: pc98 with "4" gives 4.
// Without one, pc98 and its variant pc98nec give 0x0D01, and the other models here, or no model,
// give 0.
INSTANTIATE_TEST_SUITE_P(Cases, KeyboardSubtype,
                         testing::Values(SubtypeCase{"NoModel", "", nullptr, 0},
                                         SubtypeCase{"Pc105", "pc105", nullptr, 0},
                                         SubtypeCase{"Jp106", "jp106", nullptr, 0},
                                         SubtypeCase{"Pc98", "pc98", nullptr, 0x0D01},
                                         SubtypeCase{"Pc98Variant", "pc98nec", nullptr, 0x0D01},
                                         SubtypeCase{"OverrideBeatsModel", "pc98", "4", 4},
                                         SubtypeCase{"HexOverride", "pc105", "0xFFFFFFFF", -1},
                                         SubtypeCase{"EmptyOverrideIgnored", "pc98", "", 0x0D01},
                                         SubtypeCase{"JunkOverrideIgnored", "pc98", "abc", 0x0D01},
                                         SubtypeCase{"OverflowIgnored", "pc105", "4294967296", 0}),
                         testing_support::RowName());

struct FamilyCase {
  const char* name;
  int32_t subtype;
  platform::MachineFamily family;
};

class KeyboardFamily : public testing::TestWithParam<FamilyCase> {};

TEST_P(KeyboardFamily, FromSubtype) {
  EXPECT_EQ(platform::MachineFamilyOf(GetParam().subtype), GetParam().family);
}

using platform::MachineFamily;
// Both ranges include their ends, 0 to 4 and 0x0D01 to 0x0D04, and the rows test each end and its
// neighbour outside. Subtypes are signed, so -1 lies below the first range and belongs to no
// family.
INSTANTIATE_TEST_SUITE_P(Edges, KeyboardFamily,
                         testing::Values(FamilyCase{"Negative", -1, MachineFamily::kNone},
                                         FamilyCase{"DosVLowest", 0, MachineFamily::kDosV},
                                         FamilyCase{"DosVHighest", 4, MachineFamily::kDosV},
                                         FamilyCase{"AboveDosV", 5, MachineFamily::kNone},
                                         FamilyCase{"BelowPc98", 0x0D00, MachineFamily::kNone},
                                         FamilyCase{"Pc98Lowest", 0x0D01, MachineFamily::kPc98},
                                         FamilyCase{"Pc98Highest", 0x0D04, MachineFamily::kPc98},
                                         FamilyCase{"AbovePc98", 0x0D05, MachineFamily::kNone},
                                         FamilyCase{"Lowest", INT32_MIN, MachineFamily::kNone}),
                         testing_support::RowName());

// One row is the content of a configuration file, not its path, and the model read from it. An
// assignment with an empty value counts as no model.
struct ConfigCase {
  const char* name;
  const char* config;
  std::optional<std::string> model;
};

class KeyboardConfig : public testing::TestWithParam<ConfigCase> {};

TEST_P(KeyboardConfig, ReadsModel) {
  EXPECT_EQ(platform::KeyboardModelFromConfig(GetParam().config), GetParam().model);
}

// Later assignments replace earlier ones, as in a shell file. Quotes of either kind and a CR
// before the line end are not part of the model, so 'jp106' followed by CR LF gives jp106.
INSTANTIATE_TEST_SUITE_P(
    Files, KeyboardConfig,
    testing::Values(
        ConfigCase{"Debian",
                   "# KEYBOARD CONFIGURATION FILE\n\nXKBMODEL=\"pc105\"\nXKBLAYOUT=\"jp\"\n",
                   "pc105"},
        ConfigCase{"Unquoted", "XKBMODEL=pc98\n", "pc98"},
        ConfigCase{"SingleQuotes", "XKBMODEL='jp106'\r\n", "jp106"},
        ConfigCase{"LastAssignmentWins", "XKBMODEL=pc105\nXKBMODEL=pc98\n", "pc98"},
        ConfigCase{"CommentedOut", "#XKBMODEL=pc98\n", std::nullopt},
        ConfigCase{"EmptyValue", "XKBMODEL=\"\"\n", std::nullopt},
        ConfigCase{"NoModel", "XKBLAYOUT=us\n", std::nullopt}),
    testing_support::RowName());

TEST(GetKeyboardType, SubtypeFollowsEnvironment) {
  setenv("KEYBOARD_SUBTYPE", "0x0D02", 1);
  EXPECT_EQ(GetKeyboardType(1), 0x0D02);
  // The setting is changed after a first call in the same process, so an answer remembered from
  // that call would fail here.
  setenv("KEYBOARD_SUBTYPE", "4294967295", 1);
  EXPECT_EQ(GetKeyboardType(1), -1);
  // Without the override the answer depends on the machine running the test, so the expected value
  // is worked out from the same configuration and not written as a constant. Unsetting it also
  // keeps the setting from later tests.
  unsetenv("KEYBOARD_SUBTYPE");
  const std::string model = platform::ConfiguredKeyboardModel().value_or("");
  EXPECT_EQ(GetKeyboardType(1), platform::KeyboardSubtypeFor(model, nullptr));
}

// What a child process that asks for the subtype three times writes on stderr.
std::string StderrOfThreeQuestions(const char* setting) {
  // The question is asked in a forked child so that its standard error can be caught and each call
  // of this helper starts from the parent's state. The parent itself must not ask with an
  // unreadable setting first, or the child would inherit that the message was already given.
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    InChild([&] {
      setenv("KEYBOARD_SUBTYPE", setting, 1);
      // An ignored override must leave the answer that the machine's model gives, so this is
      // computed with no override at all.
      const int32_t fallback =
          platform::KeyboardSubtypeFor(platform::ConfiguredKeyboardModel().value_or(""), nullptr);
      for (int i = 0; i < 3; ++i) CHILD_CHECK(GetKeyboardType(1) == fallback);
    });
  }
  // The parent has to close its copy of the write end, otherwise the read loop below would never
  // see the end of the data.
  close(fds[1]);
  std::string out;
  char chunk[256];
  // Everything is read before waiting for the child. In the other order a child that filled the
  // pipe would block while the parent waited for it.
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  return out;
}

TEST(GetKeyboardType, UnreadableOverrideIsSaidOnceAndIgnored) {
  // "pc98" is a valid model name but not a number, so as a subtype it is unreadable.
  const std::string said = StderrOfThreeQuestions("pc98");
  // Three questions must produce a single line in total.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("KEYBOARD_SUBTYPE=\"pc98\""), std::string::npos) << said;
  EXPECT_NE(said.find("ignored"), std::string::npos) << said;
  EXPECT_EQ(StderrOfThreeQuestions(""), "") << "an empty setting is no setting";
}

// The keyboard type depends on the machine, so either value passes. Numbers beyond the known
// questions, here 3 and -1, are answered with 0.
TEST(GetKeyboardType, OtherQuestions) {
  const int32_t type = GetKeyboardType(0);
  EXPECT_TRUE(type == 4 || type == 7) << type;
  EXPECT_EQ(GetKeyboardType(2), 12);
  EXPECT_EQ(GetKeyboardType(3), 0);
  EXPECT_EQ(GetKeyboardType(-1), 0);
}

}  // namespace
