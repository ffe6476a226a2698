#include "platform/keyboard.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ostream>
#include <string>

namespace {

struct SubtypeCase {
  const char* name;
  friend void PrintTo(const SubtypeCase& c, std::ostream* os) { *os << c.name; }
  const char* model;
  const char* overrideText;
  int32_t expected;
};

class KeyboardSubtype : public testing::TestWithParam<SubtypeCase> {};

TEST_P(KeyboardSubtype, FromModelAndOverride) {
  const auto& c = GetParam();
  EXPECT_EQ(platform::KeyboardSubtypeFor(c.model, c.overrideText), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardSubtype,
    testing::Values(SubtypeCase{"NoModel", "", nullptr, 0},
                    SubtypeCase{"Pc105", "pc105", nullptr, 0},
                    SubtypeCase{"Jp106", "jp106", nullptr, 0},
                    SubtypeCase{"Pc98", "pc98", nullptr, 0x0D01},
                    SubtypeCase{"Pc98Variant", "pc98nec", nullptr, 0x0D01},
                    SubtypeCase{"DecimalOverride", "pc105", "3330", 3330},
                    SubtypeCase{"HexOverride", "pc105", "0x0D03", 0x0D03},
                    SubtypeCase{"UpperHexOverride", "pc105", "0X0d04", 0x0D04},
                    SubtypeCase{"OverrideBeatsPc98", "pc98", "4", 4},
                    SubtypeCase{"NegativeOverride", "pc105", "-1", -1},
                    SubtypeCase{"OverrideWithBlanks", "pc105", " 5 ", 5},
                    SubtypeCase{"HexBeyondInt32Max", "pc105", "0xFFFFFFFF", -1},
                    SubtypeCase{"EmptyOverrideIgnored", "pc98", "", 0x0D01},
                    SubtypeCase{"JunkOverrideIgnored", "pc98", "abc", 0x0D01},
                    SubtypeCase{"TrailingJunkIgnored", "pc105", "12x", 0},
                    SubtypeCase{"BareHexPrefixIgnored", "pc105", "0x", 0},
                    SubtypeCase{"TwoSignsIgnored", "pc105", "+-5", 0},
                    SubtypeCase{"OverflowIgnored", "pc105", "99999999999", 0}),
    [](const testing::TestParamInfo<SubtypeCase>& info) { return std::string(info.param.name); });

struct ConfigCase {
  const char* name;
  friend void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }
  const char* config;
  std::optional<std::string> model;
};

class KeyboardConfig : public testing::TestWithParam<ConfigCase> {};

TEST_P(KeyboardConfig, ReadsModel) {
  EXPECT_EQ(platform::KeyboardModelFromConfig(GetParam().config), GetParam().model);
}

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
    [](const testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST(GetKeyboardType, SubtypeFollowsEnvironment) {
  setenv("KEYBOARD_SUBTYPE", "0x0D02", 1);
  EXPECT_EQ(GetKeyboardType(1), 0x0D02);
  setenv("KEYBOARD_SUBTYPE", "3331", 1);
  EXPECT_EQ(GetKeyboardType(1), 3331);
  unsetenv("KEYBOARD_SUBTYPE");
  const std::string model = platform::ConfiguredKeyboardModel().value_or("");
  EXPECT_EQ(GetKeyboardType(1), platform::KeyboardSubtypeFor(model, nullptr));
}

TEST(GetKeyboardType, OtherQuestions) {
  const int32_t type = GetKeyboardType(0);
  EXPECT_TRUE(type == 4 || type == 7) << type;
  EXPECT_EQ(GetKeyboardType(2), 12);
  EXPECT_EQ(GetKeyboardType(3), 0);
  EXPECT_EQ(GetKeyboardType(-1), 0);
}

}  // namespace
