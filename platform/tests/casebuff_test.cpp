// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/testing/row_name.h"
#include "platform/winapi.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

struct CaseCase {
  const char* name;
  std::string text;
  std::string upper;
  std::string lower;
};

class CaseConversion : public testing::TestWithParam<CaseCase> {};

TEST_P(CaseConversion, ConvertsSingleByteLettersOnly) {
  const auto& c = GetParam();
  std::string up = c.text;
  EXPECT_EQ(CharUpperBuffA(up.data(), static_cast<uint32_t>(up.size())), up.size());
  EXPECT_EQ(up, c.upper);
  std::string low = c.text;
  EXPECT_EQ(CharLowerBuffA(low.data(), static_cast<uint32_t>(low.size())), low.size());
  EXPECT_EQ(low, c.lower);
}

// "ヂ" 0x83 0x61 and "ア" 0x83 0x41 have letters as trail bytes, "表" 0x95 0x5C a backslash;
// "ａ" 0x82 0x81 is a full-width letter.
INSTANTIATE_TEST_SUITE_P(
    Texts, CaseConversion,
    testing::Values(CaseCase{"Text1", "Text1", "TEXT1", "text1"}, CaseCase{"Empty", "", "", ""},
                    CaseCase{"AllAscii", "azAZ09@[`{", "AZAZ09@[`{", "azaz09@[`{"},
                    CaseCase{"TrailByteLowerLetter", "\x83\x61", "\x83\x61", "\x83\x61"},
                    CaseCase{"TrailByteUpperLetter", "\x83\x41", "\x83\x41", "\x83\x41"},
                    CaseCase{"LettersAroundDoubleByte",
                             "a\x83\x61Z\x95\x5C"
                             "b",
                             "A\x83\x61Z\x95\x5C"
                             "B",
                             "a\x83\x61z\x95\x5C"
                             "b"},
                    CaseCase{"FullWidthLetterUnchanged", "\x82\x81", "\x82\x81", "\x82\x81"},
                    CaseCase{"HalfWidthKatakanaUnchanged",
                             "\xB1\xB2\xDF"
                             "a",
                             "\xB1\xB2\xDF"
                             "A",
                             "\xB1\xB2\xDF"
                             "a"},
                    CaseCase{"LeadByteAtEndStays", "x\x83", "X\x83", "x\x83"},
                    CaseCase{"HighLeadBytes", "\xE0\x61\xFC\x41q", "\xE0\x61\xFC\x41Q",
                             "\xE0\x61\xFC\x41q"}),
    testing_support::RowName());

TEST(CaseConversion, TouchesOnlyTheGivenLength) {
  // The lead byte at the end of the range must not pull the byte after it in.
  std::string text =
      "ab\x83"
      "a";
  CharUpperBuffA(text.data(), 3);
  EXPECT_EQ(text,
            "AB\x83"
            "a");
  CharUpperBuffA(text.data(), 0);
  EXPECT_EQ(text,
            "AB\x83"
            "a");
}

TEST(CaseConversion, LongTextConvertsToTheLastByte) {
  std::string text(10000, 'q');
  text.back() = 'z';
  CharUpperBuffA(text.data(), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(text, std::string(9999, 'Q') + "Z");
}

}  // namespace
