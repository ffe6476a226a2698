// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "common/testing/row_name.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// --- Plain and padded forms ---------------------------------------------------------------------

struct FormRow {
  // RowName hands this to GoogleTest as the last part of the test's name, so it must be letters,
  // digits or underscores and differ from the other names in its table.
  const char* name;
  double value;
  // Significant digits, not decimal places: 15 for values held as doubles, 7 for those that stand
  // for single precision. 12345678 has eight digits, so at 7 it becomes 1.234568E+07.
  int digits;
  const char* plain;
  // The plain form with one blank where a minus sign would stand, so 2 gives " 2" while -800 stays
  // "-800" in both forms.
  const char* padded;
};

// Holds no state; it only ties the row type to the test body and its table.
class NumberForms : public testing::TestWithParam<FormRow> {};

// Both forms are checked from the same value and digit count, so a change to the shared digits
// shows in both and a change to the padding only in the second.
TEST_P(NumberForms, PlainAndPadded) {
  const FormRow& row = GetParam();
  EXPECT_EQ(PlainNumber(row.value, row.digits).toStdString(), row.plain);
  EXPECT_EQ(PaddedNumber(row.value, row.digits).toStdString(), row.padded);
}

// Serves as input to the forms and the rounding failures, and as the expected result for decimal
// texts too long for a double.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The rows fix where the notation turns. At 15 digits 999999999999999 is still written out and
// 1e15 becomes 1E+15; at the small end 0.00001 is written out and 1.5e-7 becomes 1.5E-07. An
// exponent has a sign and at least two digits. Zero loses its minus sign, and NaN takes the
// padding blank as a positive number does. 15.6f widened to double is about 15.6000004, which 7
// digits bring back to 15.6.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberForms,
    testing::Values(FormRow{"Zero", 0.0, 15, "0", " 0"},
                    FormRow{"NegativeZero", -0.0, 15, "0", " 0"},
                    FormRow{"Integer", 2.0, 15, "2", " 2"},
                    FormRow{"NegativeInteger", -800.0, 15, "-800", "-800"},
                    FormRow{"Fraction", 3723.456, 15, "3723.456", " 3723.456"},
                    FormRow{"NegativeFraction", -2147483.648, 15, "-2147483.648", "-2147483.648"},
                    FormRow{"SmallFraction", 0.001, 15, "0.001", " 0.001"},
                    // 0.1 + 0.2 is 0.30000000000000004; 15 digits hide the binary residue.
                    FormRow{"BinaryResidueHidden", 0.1 + 0.2, 15, "0.3", " 0.3"},
                    FormRow{"SingleWidened", double(15.6f), 7, "15.6", " 15.6"},
                    FormRow{"SingleWhole", double(1095.0f), 7, "1095", " 1095"},
                    FormRow{"RoundingCarries", 9.9999999999999999e2, 15, "1000", " 1000"},
                    FormRow{"RoundedToDigits", 2.0 / 3.0, 7, "0.6666667", " 0.6666667"},
                    FormRow{"LargestInPlace", 999999999999999.0, 15, "999999999999999",
                            " 999999999999999"},
                    FormRow{"LargeExponent", 1e15, 15, "1E+15", " 1E+15"},
                    FormRow{"LargeExponentFraction", -1.5e20, 15, "-1.5E+20", "-1.5E+20"},
                    FormRow{"SingleLargeExponent", 12345678.0, 7, "1.234568E+07", " 1.234568E+07"},
                    FormRow{"SmallestInPlace", 0.00001, 15, "0.00001", " 0.00001"},
                    FormRow{"SmallExponent", 1.5e-7, 15, "1.5E-07", " 1.5E-07"},
                    FormRow{"HugeExponent", 1e300, 15, "1E+300", " 1E+300"},
                    FormRow{"NotANumber", std::nan(""), 15, "NaN", " NaN"},
                    FormRow{"Infinity", kInf, 15, "Inf", " Inf"},
                    FormRow{"NegativeInfinity", -kInf, 15, "-Inf", "-Inf"}),
    testing_support::RowName());

// --- Lenient reading ----------------------------------------------------------------------------

struct LenientRow {
  const char* name;
  // UTF-16, as QStringView takes it; the view finds the length from the terminating zero.
  const char16_t* text;
  // Compared exactly, without a tolerance. Zero and negative zero compare equal, so a row that
  // expects 0 does not tell which of them came back.
  double value;
};

// One fixture for two tables: the prefixes Decimal and Hex keep their test names apart.
class Lenient : public testing::TestWithParam<LenientRow> {};

// Exact equality asks the reader to round as the compiler does: for "1.2.3" it must give the very
// double that the literal 1.2 gives.
TEST_P(Lenient, Reads) {
  const LenientRow& row = GetParam();
  EXPECT_EQ(LenientNumber(QStringView(row.text)), row.value);
}

// The reader never fails: it passes over leading blanks, takes the longest start that forms a
// number and ignores the rest, and gives 0 where no digit was read. So "1e3" is 1, because an
// exponent is not part of the form, and "- 5" is 0, because a blank may not follow the sign. The
// twenty-digit row lies beyond a signed 64-bit integer, so digits gathered in one would overflow.
INSTANTIATE_TEST_SUITE_P(
    Decimal, Lenient,
    testing::Values(
        LenientRow{"Empty", u"", 0}, LenientRow{"Letters", u"abc", 0},
        LenientRow{"Integer", u"42", 42}, LenientRow{"BlanksThenTrailingText", u" \t 42abc", 42},
        LenientRow{"Fraction", u"12.5", 12.5}, LenientRow{"Negative", u"-5", -5},
        LenientRow{"Plus", u"+7", 7}, LenientRow{"LeadingPoint", u".5", 0.5},
        LenientRow{"NegativeLeadingPoint", u"-.25", -0.25}, LenientRow{"TrailingPoint", u"5.", 5},
        LenientRow{"StopsAtSecondPoint", u"1.2.3", 1.2}, LenientRow{"StopsAtInnerBlank", u"1 2", 1},
        LenientRow{"NoExponent", u"1e3", 1}, LenientRow{"SignAlone", u"-", 0},
        LenientRow{"PointAlone", u".", 0}, LenientRow{"BlankAfterSign", u"- 5", 0},
        LenientRow{"FullWidthDigitsAreNoNumber", u"１２", 0},
        LenientRow{"ManyDigits", u"12345678901234567890", 12345678901234567890.0}),
    testing_support::RowName());

// The count of digits after leading zeros picks the width. Up to four are a signed 16-bit value:
// &H8080 is 32896 - 65536 = -32640. Five to eight are a signed 32-bit value: &H80000005 is
// 2147483653 - 4294967296 = -2147483643. A trailing ampersand makes a short one 32 bits wide, so
// &H8080& stays 32896. Nine digits no longer wrap and give their magnitude.
INSTANTIATE_TEST_SUITE_P(
    Hex, Lenient,
    testing::Values(LenientRow{"Short", u"&H7F", 127}, LenientRow{"LowerCase", u"&hff", 255},
                    LenientRow{"MixedCaseDigits", u"&HaB", 171},
                    LenientRow{"FourDigitsAreSixteenBit", u"&HFFFF", -1},
                    LenientRow{"SixteenBitSignBit", u"&H8080", -32640},
                    LenientRow{"SixteenBitLargest", u"&H7FFF", 32767},
                    LenientRow{"TrailingAmpersandIsThirtyTwoBit", u"&H8080&", 32896},
                    LenientRow{"TrailingAmpersandAllOnes", u"&HFFFF&", 65535},
                    LenientRow{"FiveDigits", u"&H10000", 65536},
                    LenientRow{"LeadingZerosDoNotCount", u"&H0000FFFF", -1},
                    LenientRow{"EightDigitsAllOnes", u"&HFFFFFFFF", -1},
                    LenientRow{"EightDigitsSignBit", u"&H80000000", -2147483648.0},
                    LenientRow{"SystemColour", u"&H80000005&", -2147483643.0},
                    LenientRow{"NineDigitsGiveMagnitude", u"&H100000000", 4294967296.0},
                    LenientRow{"NoDigits", u"&H", 0}, LenientRow{"NoDigitsAmpersand", u"&H&", 0},
                    LenientRow{"StopsAtNonHex", u"&H1G", 1},
                    LenientRow{"BlanksBefore", u"  &H10", 16},
                    LenientRow{"AmpersandAlone", u"&", 0},
                    LenientRow{"OctalIsNoNumber", u"&O17", 0}),
    testing_support::RowName());

// Length alone must not break the reader: too large becomes infinity, too small becomes 0, and the
// integer rounding then has to refuse what does not fit.
TEST(LenientLimits, OverlongTextsGiveValuesThatFitNoInteger) {
  // The texts are appended, not "literal" + string: gcc 12 at -O3 reports a false overlap in that.
  const std::u16string decimal(401, u'9');
  // 401 nines are close to 1e401, far above the largest double, about 1.8e308.
  EXPECT_EQ(LenientNumber(decimal), kInf);
  EXPECT_EQ(LenientNumber(std::u16string(u"-").append(decimal)), -kInf);
  // 300 hex digits need 1200 bits, more than a double's range of 1024. The value itself is not
  // pinned down here, only that RoundToInt32 gives nothing for it.
  EXPECT_FALSE(RoundToInt32(LenientNumber(std::u16string(u"&H").append(300, u'F'))));
  // Only zeros before the point: a value too small for a double is 0.
  EXPECT_EQ(LenientNumber(std::u16string(u"0.").append(400, u'0').append(u"1")), 0.0);
}

// --- Strict reading -----------------------------------------------------------------------------

struct StrictRow {
  const char* name;
  const char16_t* text;
  // The number that must come back; a text that must be refused has its own row type without this
  // field.
  double value;
};

// Kept apart from StrictRejects because one body needs a value to compare and the other needs its
// absence.
class StrictAccepts : public testing::TestWithParam<StrictRow> {};

// StrictNumber reports failure through an empty optional, not through 0, so "0" and a text that is
// no number can be told apart.
TEST_P(StrictAccepts, Reads) {
  const StrictRow& row = GetParam();
  const std::optional<double> read = StrictNumber(QStringView(row.text));
  // An assertion that ends the test, as reading an empty optional on the next line would be
  // undefined.
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, row.value);
}

// Blanks may stand on both sides, one sign may lead, and digits are needed on only one side of the
// point. Leading zeros do not make a number octal: "007" is 7.
INSTANTIATE_TEST_SUITE_P(
    Table, StrictAccepts,
    testing::Values(StrictRow{"Integer", u"42", 42}, StrictRow{"Negative", u"-5", -5},
                    StrictRow{"Plus", u"+5", 5}, StrictRow{"Fraction", u"12.5", 12.5},
                    StrictRow{"BlanksAround", u"  \t-3.25 \t", -3.25},
                    StrictRow{"TrailingPoint", u"5.", 5}, StrictRow{"LeadingPoint", u".5", 0.5},
                    StrictRow{"Zero", u"0", 0}, StrictRow{"LeadingZeros", u"007", 7}),
    testing_support::RowName());

// A row without an expected value: the text only has to be refused.
struct StrictFailRow {
  const char* name;
  const char16_t* text;
};

class StrictRejects : public testing::TestWithParam<StrictFailRow> {};

// Checks only that nothing is returned; a reader that fell back to 0 would fail here.
TEST_P(StrictRejects, Fails) {
  EXPECT_FALSE(StrictNumber(QStringView(GetParam().text)).has_value());
}

// Several texts are ones LenientNumber reads in part: "1e3" and "1.2.3" give it 1 and 1.2, and
// "&H10" is a hex number to it. Here the whole text must fit the decimal form. The long run of
// nines is well formed but exceeds the largest double, so it is refused where the lenient reader
// gives infinity.
INSTANTIATE_TEST_SUITE_P(
    Table, StrictRejects,
    testing::Values(StrictFailRow{"Empty", u""}, StrictFailRow{"Blanks", u"   "},
                    StrictFailRow{"SignAlone", u"-"}, StrictFailRow{"PointAlone", u"."},
                    StrictFailRow{"SignPoint", u"-."}, StrictFailRow{"TwoNumbers", u"1 2"},
                    StrictFailRow{"Exponent", u"1e3"}, StrictFailRow{"Letters", u"abc"},
                    StrictFailRow{"TrailingLetters", u"12abc"},
                    StrictFailRow{"TwoPoints", u"1.2.3"}, StrictFailRow{"TwoSigns", u"--1"},
                    StrictFailRow{"BlankAfterSign", u"- 1"}, StrictFailRow{"Hex", u"&H10"},
                    StrictFailRow{"Comma", u"1,5"}, StrictFailRow{"FullWidthDigits", u"１２"},
                    StrictFailRow{"TooLargeForDouble",
                                  u"9999999999999999999999999999999999999999999999999999999999"
                                  u"9999999999999999999999999999999999999999999999999999999999"
                                  u"9999999999999999999999999999999999999999999999999999999999"
                                  u"9999999999999999999999999999999999999999999999999999999999"
                                  u"9999999999999999999999999999999999999999999999999999999999"
                                  u"9999999999999999999999999999999999999999999999999999999999"}),
    testing_support::RowName());

// --- Rounding -----------------------------------------------------------------------------------

struct RoundRow {
  const char* name;
  double value;
  // Wide enough for both targets, so the 16-bit and 32-bit tests can share rows.
  int32_t rounded;
};

// Two fixtures over one row type, as each body calls a different function; the common rows are
// instantiated for both.
class RoundsToInt16 : public testing::TestWithParam<RoundRow> {};
class RoundsToInt32 : public testing::TestWithParam<RoundRow> {};

TEST_P(RoundsToInt16, Rounds) {
  const std::optional<int16_t> r = RoundToInt16(GetParam().value);
  ASSERT_TRUE(r.has_value());
  // The int16_t result is widened before the comparison, so no expected value is cut down to 16
  // bits.
  EXPECT_EQ(*r, GetParam().rounded);
}

TEST_P(RoundsToInt32, Rounds) {
  const std::optional<int32_t> r = RoundToInt32(GetParam().value);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, GetParam().rounded);
}

// Rows shared by both widths: halves go to the even neighbour, in either direction of sign.
const auto kCommonRounding =
    testing::Values(RoundRow{"Zero", 0.0, 0}, RoundRow{"BelowHalf", 2.4999, 2},
                    RoundRow{"AboveHalf", 2.5001, 3}, RoundRow{"HalfToEvenDown", 2.5, 2},
                    RoundRow{"HalfToEvenUp", 3.5, 4}, RoundRow{"HalfAboveZero", 0.5, 0},
                    RoundRow{"HalfBelowZero", -0.5, 0}, RoundRow{"NegativeHalfToEven", -1.5, -2},
                    RoundRow{"NegativeHalfToEvenUp", -2.5, -2}, RoundRow{"Negative", -7.6, -8});

// The same rows run against both widths, so the two functions cannot drift apart in how they treat
// halves: 2.5 gives 2 and 3.5 gives 4 in each.
INSTANTIATE_TEST_SUITE_P(Common, RoundsToInt16, kCommonRounding, testing_support::RowName());
INSTANTIATE_TEST_SUITE_P(Common, RoundsToInt32, kCommonRounding, testing_support::RowName());

// The range is judged after rounding. 32767.4 lies above the largest value but rounds to 32767 and
// fits; -32768.5 lies midway between -32769 and -32768, goes to the even -32768 and fits too.
INSTANTIATE_TEST_SUITE_P(Limits, RoundsToInt16,
                         testing::Values(RoundRow{"Largest", 32767.0, 32767},
                                         RoundRow{"RoundsDownToLargest", 32767.4, 32767},
                                         RoundRow{"Smallest", -32768.0, -32768},
                                         RoundRow{"HalfBelowSmallestIsEven", -32768.5, -32768}),
                         testing_support::RowName());

// The smallest value is written -2147483647 - 1 because 2147483648 alone does not fit an int. The
// 40000.5 row shows that this width is not held to the 16-bit range.
INSTANTIATE_TEST_SUITE_P(Limits, RoundsToInt32,
                         testing::Values(RoundRow{"Largest", 2147483647.0, 2147483647},
                                         RoundRow{"RoundsDownToLargest", 2147483647.4, 2147483647},
                                         RoundRow{"Smallest", -2147483648.0, -2147483647 - 1},
                                         RoundRow{"HalfBelowSmallestIsEven", -2147483648.5,
                                                  -2147483647 - 1},
                                         RoundRow{"BeyondSixteenBits", 40000.5, 40000}),
                         testing_support::RowName());

struct OverflowRow {
  const char* name;
  // The input that must give no result; there is no expected number, since the functions neither
  // clamp nor wrap.
  double value;
};

// Separate fixtures again, since the limits differ: 32768.0 overflows here but is an ordinary
// value for 32 bits.
class Int16Overflow : public testing::TestWithParam<OverflowRow> {};
class Int32Overflow : public testing::TestWithParam<OverflowRow> {};

TEST_P(Int16Overflow, Fails) {
  EXPECT_FALSE(RoundToInt16(GetParam().value).has_value());
}
TEST_P(Int32Overflow, Fails) {
  EXPECT_FALSE(RoundToInt32(GetParam().value).has_value());
}

// The counterpart of the limits that fit: 32767.5 goes to the even neighbour 32768, which is one
// too many, and -32768.6 goes to -32769. NaN needs care because it compares false with both
// bounds, so a check that only rejects values below or above the range would let it through.
INSTANTIATE_TEST_SUITE_P(Table, Int16Overflow,
                         testing::Values(OverflowRow{"HalfAboveLargestRoundsOut", 32767.5},
                                         OverflowRow{"AboveLargest", 32768.0},
                                         OverflowRow{"HalfBelowSmallestOddSide", -32769.5},
                                         OverflowRow{"BelowSmallest", -32768.6},
                                         OverflowRow{"Huge", 1e300},
                                         OverflowRow{"NotANumber", std::nan("")},
                                         OverflowRow{"Infinity", kInf},
                                         OverflowRow{"NegativeInfinity", -kInf}),
                         testing_support::RowName());

// A double holds halves exactly at this size, so 2147483647.5 is a true half and rounds out to
// 2147483648. The huge value is negative here, to reach far past the lower end.
INSTANTIATE_TEST_SUITE_P(Table, Int32Overflow,
                         testing::Values(OverflowRow{"HalfAboveLargestRoundsOut", 2147483647.5},
                                         OverflowRow{"AboveLargest", 2147483648.0},
                                         OverflowRow{"BelowSmallest", -2147483648.6},
                                         OverflowRow{"Huge", -1e300},
                                         OverflowRow{"NotANumber", std::nan("")},
                                         OverflowRow{"Infinity", kInf}),
                         testing_support::RowName());

// --- Hex display --------------------------------------------------------------------------------

struct HexRow {
  const char* name;
  // Signed, but shown by its bits: a negative value appears as its 32-bit two's complement
  // pattern.
  int32_t value;
  const char* text;
};

// Not to be confused with the Hex prefix of the lenient rows: these run as Table/Hex, those as
// Hex/Lenient.
class Hex : public testing::TestWithParam<HexRow> {};

TEST_P(Hex, Shows) {
  EXPECT_EQ(HexText(GetParam().value).toStdString(), GetParam().text);
}

// Digits come in upper case, with neither prefix nor leading zeros, and zero still gives one
// digit. -1 fills all eight places. The cast on 0x80000005u is needed because that literal is
// unsigned and too large for an implicit conversion inside the braces.
INSTANTIATE_TEST_SUITE_P(Table, Hex,
                         testing::Values(HexRow{"Zero", 0, "0"}, HexRow{"OneDigit", 10, "A"},
                                         HexRow{"NoLeadingZeros", 0x3BC, "3BC"},
                                         HexRow{"UpperCase", 0xABCDEF, "ABCDEF"},
                                         HexRow{"MinusOne", -1, "FFFFFFFF"},
                                         HexRow{"SystemColour", int32_t(0x80000005u), "80000005"},
                                         HexRow{"Largest", 2147483647, "7FFFFFFF"}),
                         testing_support::RowName());

}  // namespace
