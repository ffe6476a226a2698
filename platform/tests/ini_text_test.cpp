// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "common/testing/row_name.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

using platform::ini::Lookup;
using platform::ini::ReadInt;
using platform::ini::Update;

// One row of the Lookup table: text is searched for key inside section, and expected is what must
// come back. Section and key are the names as a caller would ask for them, so their case and outer
// blanks may differ from those in text.
struct LookupCase {
  // Googletest takes only letters, digits and underscores in a generated test name and rejects
  // duplicates within a suite, so a row name has to keep to that to serve as one.
  const char* name;
  // Raw bytes, given as string literals. A \x escape takes in every hex digit that follows it, so
  // a byte followed by a character such as "a" or "1" needs the literal split in two. A NUL would
  // end the text early, since the string is built from a plain literal.
  std::string text;
  std::string section;
  std::string key;
  // An empty string and nullopt differ here: "k=" gives a value of no length, while a line "k"
  // without "=" gives no value at all.
  std::optional<std::string> expected;
};

// The empty fixture binds this suite to its row type, which is what GetParam returns. Each table
// has a fixture of its own because the row types differ.
class IniLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsValue) {
  const auto& c = GetParam();
  const auto found = Lookup(c.text, c.section, c.key);
  // This has to be an ASSERT: it ends the test when only one side holds a value, so the comparison
  // below never dereferences an empty expected.
  ASSERT_EQ(found.has_value(), c.expected.has_value());
  // Where neither side holds a value the row has already passed, and there is nothing left to
  // compare.
  if (found) {
    // The copy into a std::string gives both sides one type, and the comparison covers length and
    // every byte, so a blank or quote left over at either end fails the row.
    EXPECT_EQ(std::string(*found), *c.expected);
  }
}

// "ヂ" is 0x83 0x61 and "ア" 0x83 0x41: their trail bytes are the letters "a" and "A".
// "ゾ" is 0x83 0x5D, whose trail byte is "]".
INSTANTIATE_TEST_SUITE_P(
    Rules, IniLookup,
    testing::Values(
        LookupCase{"Plain", "[FORM]\r\nLeft=1000\r\n", "FORM", "Left", "1000"},
        LookupCase{"SectionCaseIgnored", "[form]\r\nLeft=1\r\n", "FORM", "Left", "1"},
        LookupCase{"KeyCaseIgnored", "[FORM]\r\nLEFT=1\r\n", "FORM", "left", "1"},
        LookupCase{"BlanksTrimmed", "  [ FORM ]  \r\n \t Left \t=  1000 \t\r\n", "FORM", "Left",
                   "1000"},
        LookupCase{"DoubleQuotesRemoved", "[S]\r\nk=\" a b \"\r\n", "S", "k", " a b "},
        LookupCase{"SingleQuotesRemoved", "[S]\r\nk='x'\r\n", "S", "k", "x"},
        LookupCase{"MismatchedQuotesKept", "[S]\r\nk=\"x'\r\n", "S", "k", "\"x'"},
        LookupCase{"LoneQuoteKept", "[S]\r\nk=\"\r\n", "S", "k", "\""},
        LookupCase{"OnlyOnePairRemoved", "[S]\r\nk=\"\"x\"\"\r\n", "S", "k", "\"x\""},
        LookupCase{"EmptyValueIsPresent", "[S]\r\nk=\r\n", "S", "k", ""},
        LookupCase{"ValueKeepsLaterEquals", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
        // A comment is the key of its name: ";k" asked for finds it.
        LookupCase{"CommentIsKeyOfItsName", "[S]\r\n ; k = 1\r\n", "S", "; k", "1"},
        LookupCase{"CommentIsNoOtherKey", "[S]\r\n;k=1\r\n", "S", "k", std::nullopt},
        LookupCase{"LineWithoutEqualsHoldsNoValue", "[S]\r\nk\r\nk 1\r\n", "S", "k", std::nullopt},
        LookupCase{"LineWithoutEqualsHidesALaterKey", "[S]\r\nk\r\nk=1\r\n", "S", "k",
                   std::nullopt},
        LookupCase{"AskedKeyTrimmed", "[S]\r\n k =1\r\n", "S", " \tk ", "1"},
        // An editor's byte-order mark hid the first section.
        LookupCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[FORM]\r\nLeft=1\r\n", "FORM", "Left", "1"},
        LookupCase{"OnlyLineEndsBefore", "\n\r\n\r\r\n\n[S]\n\n\r\nk=1", "S", "k", "1"},
        LookupCase{"KeyBeforeAnySectionIgnored", "k=1\r\n[S]\r\n", "S", "k", std::nullopt},
        LookupCase{"KeyOfOtherSection", "[A]\r\nk=1\r\n[B]\r\n", "B", "k", std::nullopt},
        LookupCase{"MissingSection", "[A]\r\nk=1\r\n", "B", "k", std::nullopt},
        LookupCase{"EmptyText", "", "A", "k", std::nullopt},
        LookupCase{"FirstKeyWins", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
        LookupCase{"FirstSectionWins", "[S]\r\nk=1\r\n[s]\r\nk=2\r\n", "S", "k", "1"},
        LookupCase{"OnlyFirstSectionSearched", "[S]\r\na=1\r\n[S]\r\nk=2\r\n", "S", "k",
                   std::nullopt},
        LookupCase{"LfLineEnds", "[S]\nk=1\nj=2\n", "S", "j", "2"},
        LookupCase{"CrLineEnds", "[S]\rk=1\rj=2\r", "S", "j", "2"},
        LookupCase{"MixedLineEnds", "[S]\r\nk=1\nj=2\rx=3", "S", "x", "3"},
        LookupCase{"LastLineWithoutLineEnd", "[S]\r\nk=1", "S", "k", "1"},
        LookupCase{"SectionWithoutClosingBracket", "[S\r\nk=1\r\n", "S", "k", "1"},
        LookupCase{"TextAfterBracketIgnored", "[S] ; note\r\nk=1\r\n", "S", "k", "1"},
        LookupCase{"BracketInsideSectionName", "[a]b]\r\nk=1\r\n", "a]b", "k", "1"},
        LookupCase{"Cp932Names", "[System]\r\n\xBB\xDD\xCC\xDF\xD9\x82\xCC\x90\x46=&H0\r\n",
                   "system", "\xBB\xDD\xCC\xDF\xD9\x82\xCC\x90\x46", "&H0"},
        LookupCase{"TrailByteNotFolded", "[S]\r\n\x83\x61=1\r\n", "S", "\x83\x41", std::nullopt},
        LookupCase{"TrailByteMatchesExactly", "[S]\r\n\x83\x61=1\r\n", "S", "\x83\x61", "1"},
        LookupCase{"BracketTrailByteInSectionName", "[\x83\x5D]\r\nk=1\r\n", "\x83\x5D", "k", "1"},
        LookupCase{"SpacedSectionAskedSpaced", "[ spaced ]\r\nk=1\r\n", " spaced ", "k", "1"},
        LookupCase{"SpacedSectionAskedPlain", "[ spaced ]\r\nk=1\r\n", "spaced", "k", "1"},
        LookupCase{"AskedSectionTrimmed", "[spaced]\r\nk=1\r\n", " \tspaced\t ", "k", "1"},
        LookupCase{"InnerBlanksOfSectionCount", "[a b]\r\nk=1\r\n", "ab", "k", std::nullopt}),
    testing_support::RowName());

// One row for ReadInt, which is given the value text directly, without a section or key around it.
struct IntCase {
  const char* name;
  std::string value;
  // The result is the low 32 bits read as a signed number: 4294967297 is 2^32 + 1 and gives 1, and
  // 0xFFFFFFFF gives -1.
  int32_t expected;
};

class IniReadInt : public testing::TestWithParam<IntCase> {};

// -7 stands for the caller's default.
TEST_P(IniReadInt, ReadsNumberPrefix) {
  // Only the rows with empty or all-blank text expect -7, so a default returned by mistake fails
  // the other rows. Text that has something in it but no leading number, such as "abc" or "-",
  // must give 0 instead.
  EXPECT_EQ(ReadInt(GetParam().value, -7), GetParam().expected);
}

// The number ends at the first byte that does not belong to it: "12ab3" gives 12, and "- 5" gives
// 0 because the blank ends it right after the sign. The 0x prefix works in either case and after a
// sign, so "-0x10" gives -16, but a leading zero alone does not mean octal: "010" is 10, not 8.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadInt,
    testing::Values(IntCase{"Plain", "1000", 1000}, IntCase{"LeadingBlanks", "  \t1095", 1095},
                    IntCase{"Negative", "-1095", -1095}, IntCase{"Plus", "+7", 7},
                    IntCase{"StopsAtOtherByte", "12ab3", 12}, IntCase{"NoDigits", "abc", 0},
                    IntCase{"EmptyGivesDefault", "", -7}, IntCase{"BlanksGiveDefault", " \t ", -7},
                    IntCase{"SignAlone", "-", 0}, IntCase{"BlankAfterSign", "- 5", 0},
                    IntCase{"Hex", "0x100", 256}, IntCase{"UpperHex", "0X1aF", 0x1AF},
                    IntCase{"NegativeHex", "-0x10", -16}, IntCase{"HexStopsAtOtherByte", "0x1G", 1},
                    IntCase{"BareHexPrefix", "0x", 0}, IntCase{"HexAllOnes", "0xFFFFFFFF", -1},
                    IntCase{"HexWrapsBeyond32Bits", "0x100000001", 1},
                    IntCase{"OctalLooksDecimal", "010", 10}, IntCase{"DecimalPointStops", "3.9", 3},
                    IntCase{"Int32Min", "-2147483648", INT32_MIN},
                    IntCase{"WrapsBeyond32Bits", "4294967297", 1}),
    testing_support::RowName());

// One row for Update: before and after are whole texts, so a row also fixes what must stay
// untouched around the change.
struct UpdateCase {
  const char* name;
  std::string before;
  std::string section;
  // With nullopt the whole section goes, from its header up to the next header: removing "b" from
  // [A], [B], [C] leaves [A] and [C] with their lines.
  std::optional<std::string> key;
  // With nullopt the key's line goes, together with its line end. An empty string would be a value
  // to write, not a removal.
  std::optional<std::string> value;
  // Lines that are kept hold on to their own line ends, while added lines end in CR LF even in a
  // text that uses LF: "[A]\na=1" with a new section B becomes "[A]\na=1\r\n\r\n[B]\r\nn=v\r\n".
  std::string after;
};

class IniUpdate : public testing::TestWithParam<UpdateCase> {};

TEST_P(IniUpdate, GivesExactBytes) {
  const auto& c = GetParam();
  // The view points into the row's own string, which c only refers to, so it stays valid through
  // the call. A missing key must remain nullopt and not turn into an empty view, because nullopt
  // is what asks for removal.
  const auto key = c.key ? std::optional<std::string_view>(*c.key) : std::nullopt;
  const auto value = c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
  EXPECT_EQ(Update(c.before, c.section, key, value), c.after);
}

// Replacing touches only what follows "=": "Left = 1000" given " 1095" becomes "Left = 1095", with
// the old spelling of the key kept. A new key goes after the section's last key line, ahead of
// trailing comments and blank lines, which may belong to the next section. A new section is set
// off by one blank line, unless the text is empty, is a bare byte-order mark or already ends in a
// blank line. Removing something that is not there returns the text unchanged, without even adding
// a final line end.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniUpdate,
    testing::Values(
        UpdateCase{"NewText", "", "FORM", "FrmKeeperLeft", " 1000",
                   "[FORM]\r\nFrmKeeperLeft= 1000\r\n"},
        UpdateCase{"ReplaceKeepsEverythingElse",
                   "; saved by hand\r\n[FORM]\r\nOther=x\nLeft = 1000\r\nTop=5\r\n", "FORM", "left",
                   " 1095", "; saved by hand\r\n[FORM]\r\nOther=x\nLeft = 1095\r\nTop=5\r\n"},
        UpdateCase{"ReplaceKeepsLfLineEnd", "[S]\nk=1\nj=2\n", "S", "k", "9", "[S]\nk=9\nj=2\n"},
        UpdateCase{"ReplaceKeepsCrLineEnd", "[S]\rk=1\rj=2", "S", "j", "9", "[S]\rk=1\rj=9"},
        UpdateCase{"ReplaceQuotedValue", "[S]\r\nk=\"old\"\r\n", "S", "k", "new",
                   "[S]\r\nk=new\r\n"},
        UpdateCase{"ReplaceOnlyFirstSectionsKey", "[S]\r\nk=1\r\n[S]\r\nk=2\r\n", "S", "k", "3",
                   "[S]\r\nk=3\r\n[S]\r\nk=2\r\n"},
        UpdateCase{"AddKeyAfterLastKey", "[A]\r\na=1\r\n; about B\r\n\r\n[B]\r\nb=2\r\n", "A", "n",
                   "v", "[A]\r\na=1\r\nn=v\r\n; about B\r\n\r\n[B]\r\nb=2\r\n"},
        UpdateCase{"AddKeyToSectionWithoutKeys", "[A]\r\n\r\n[B]\r\n", "A", "n", "v",
                   "[A]\r\nn=v\r\n\r\n[B]\r\n"},
        UpdateCase{"AddKeyAfterHeaderWithoutLineEnd", "[A]", "A", "n", "v", "[A]\r\nn=v\r\n"},
        UpdateCase{"AddKeyAfterLastLineWithoutLineEnd", "[A]\r\na=1", "A", "n", "v",
                   "[A]\r\na=1\r\nn=v\r\n"},
        UpdateCase{"AddKeyToFirstOfDuplicateSections", "[A]\r\na=1\r\n[A]\r\n", "A", "n", "v",
                   "[A]\r\na=1\r\nn=v\r\n[A]\r\n"},
        UpdateCase{"AddSectionAfterBlankLine", "[A]\r\na=1\r\n", "B", "n", "v",
                   "[A]\r\na=1\r\n\r\n[B]\r\nn=v\r\n"},
        UpdateCase{"AddSectionAfterExistingBlankLine", "[A]\r\na=1\r\n\r\n", "B", "n", "v",
                   "[A]\r\na=1\r\n\r\n[B]\r\nn=v\r\n"},
        UpdateCase{"AddSectionAfterLastLineWithoutLineEnd", "[A]\na=1", "B", "n", "v",
                   "[A]\na=1\r\n\r\n[B]\r\nn=v\r\n"},
        UpdateCase{"ReplaceInSectionNamedWithBracket", "[a]b]\r\nk=1\r\n", "a]b", "k", "2",
                   "[a]b]\r\nk=2\r\n"},
        UpdateCase{"AddCp932SectionAndKey", "", "\x83\x5D", "\x83\x61", "\x95\x5C",
                   "[\x83\x5D]\r\n\x83\x61=\x95\x5C\r\n"},
        UpdateCase{"NoValueRemovesKey", "[S]\r\na=1\nk=2\r\nb=3\r\n", "S", "K", std::nullopt,
                   "[S]\r\na=1\nb=3\r\n"},
        UpdateCase{"NoKeyRemovesSection", "[A]\r\na=1\r\n[B]\r\nb=2\r\n[C]\r\n", "b", std::nullopt,
                   std::nullopt, "[A]\r\na=1\r\n[C]\r\n"},
        UpdateCase{"ReplaceInSpacedSection", "[ S ]\r\nk=1\r\n", "S", "k", "2", "[ S ]\r\nk=2\r\n"},
        UpdateCase{"AddSectionWithoutItsBlanks", "", " S ", "k", "1", "[S]\r\nk=1\r\n"},
        // " k" was added as a line of its own at each write, and "k" read the first.
        UpdateCase{"AddSpacedKeyTrimmed", "[S]\r\n", "S", " k\t", "1", "[S]\r\nk=1\r\n"},
        UpdateCase{"AddSpacedKeyToNewSection", "", "S", " k ", "1", "[S]\r\nk=1\r\n"},
        UpdateCase{"ReplaceBySpacedKey", "[S]\r\n k =1\r\n", "S", " k", "2", "[S]\r\n k =2\r\n"},
        UpdateCase{"RemoveBySpacedKey", "[S]\r\nk=1\r\nj=2\r\n", "S", "k ", std::nullopt,
                   "[S]\r\nj=2\r\n"},
        // A key that begins with ";" was added anew at each write and never read back.
        UpdateCase{"ReplaceCommentKey", "[S]\r\n;k=w\r\n", "S", ";k", "v", "[S]\r\n;k=v\r\n"},
        UpdateCase{"CommentsStayBeforeAddedKey", "[S]\r\na=1\r\n; a note\r\n", "S", "b", "2",
                   "[S]\r\na=1\r\nb=2\r\n; a note\r\n"},
        // A line "k" without "=" was left alone and "k=v" added after it, unread.
        UpdateCase{"LineWithoutEqualsTakesTheValue", "[S]\r\n k \nj=1\r\n", "S", "K", "v",
                   "[S]\r\n k=v\nj=1\r\n"},
        UpdateCase{"LineWithoutEqualsRemoved", "[S]\r\nk\r\nj=1\r\n", "S", "k", std::nullopt,
                   "[S]\r\nj=1\r\n"},
        UpdateCase{"ByteOrderMarkKeptByAddedKey", "\xEF\xBB\xBF[FORM]\r\nLeft=1\r\n", "FORM", "Top",
                   "2", "\xEF\xBB\xBF[FORM]\r\nLeft=1\r\nTop=2\r\n"},
        UpdateCase{"ByteOrderMarkKeptByRemovedSection", "\xEF\xBB\xBF[A]\r\na=1\r\n[B]\r\n", "A",
                   std::nullopt, std::nullopt, "\xEF\xBB\xBF[B]\r\n"},
        UpdateCase{"ByteOrderMarkAloneGetsSection", "\xEF\xBB\xBF", "S", "k", "1",
                   "\xEF\xBB\xBF[S]\r\nk=1\r\n"},
        UpdateCase{"AddSectionAfterLineEnds", "\n\r\n", "S", "k", "1", "\n\r\n[S]\r\nk=1\r\n"},
        UpdateCase{"AddSectionAfterLoneCr", "k=1\r", "S", "k", "1", "k=1\r\r\n[S]\r\nk=1\r\n"},
        UpdateCase{"RemovingMissingKeyChangesNothing", "[S]\r\na=1", "S", "k", std::nullopt,
                   "[S]\r\na=1"},
        UpdateCase{"RemovingMissingSectionChangesNothing", "[S]\r\na=1", "T", std::nullopt,
                   std::nullopt, "[S]\r\na=1"}),
    testing_support::RowName());

// One row for Storable: whether a section, key and value can be written and then found again under
// the same names.
struct StorableCase {
  const char* name;
  std::string section;
  std::string key;
  std::string value;
  // False marks names or values that would break the line structure. It does not cover mere outer
  // blanks, since " S " and " k " are trimmed both when written and when asked for.
  bool expected;
};

class IniStorable : public testing::TestWithParam<StorableCase> {};

// Each refused one is written as a line that reads back as something else, or not at all.
TEST_P(IniStorable, TellsWhatReadsBack) {
  const auto& c = GetParam();
  EXPECT_EQ(platform::ini::Storable(c.section, c.key, c.value), c.expected);
  // A refused row ends here, because the round trip below is promised only for accepted ones.
  if (!c.expected) return;
  // Starting from an empty text leaves just one header and one key line, so the lookup cannot
  // succeed through anything else: " S " and " k " give "[S]\r\nk=v\r\n".
  const std::string text = Update("", c.section, c.key, c.value);
  // Only presence is checked, as the value may come back changed: " 1000" is written with its
  // blank but reads as "1000". The written text is printed on failure.
  EXPECT_TRUE(Lookup(text, c.section, c.key).has_value()) << text;
}

// Key "a=b" with value "v" would be the line "a=b=v", which reads as key "a" holding "b=v". Key "
// [k" loses its blank and then begins like a section header. A CR or LF in any of the three parts
// would split the line, and the value "1\r\n[T]" would even start a section T. An "=" in the value
// does no harm, since the first one on the line divides key from value.
INSTANTIATE_TEST_SUITE_P(
    Names, IniStorable,
    testing::Values(StorableCase{"Plain", "FORM", "FrmKeeperLeft", " 1000", true},
                    StorableCase{"CommentKey", "S", ";k", "v", true},
                    StorableCase{"SpacedKey", " S ", " k ", "v", true},
                    StorableCase{"EqualsInValue", "S", "k", "a=b", true},
                    StorableCase{"EqualsInKey", "S", "a=b", "v", false},
                    StorableCase{"KeyLikeASection", "S", " [k", "v", false},
                    StorableCase{"LineEndInValue", "S", "k", "1\r\n[T]", false},
                    StorableCase{"LineEndInKey", "S", "k\n", "v", false},
                    StorableCase{"LineEndInSection", "S\rT", "k", "v", false}),
    testing_support::RowName());

// One row for FittingLength, which tells how much of a text can go into a buffer without splitting
// a double-byte character.
struct FitCase {
  const char* name;
  std::string text;
  // The buffer's size in bytes, including the terminating NUL: "abc" needs 4. Size 0 has no room
  // even for the NUL and must give 0, not wrap around on subtracting one.
  size_t size;
  // Counts bytes, not characters, and leaves out the NUL.
  size_t expected;
};

class IniFit : public testing::TestWithParam<FitCase> {};

// With size 3 there is room for two bytes: "a" and then 0x82 0xA0 gives 1, as half a character may
// not be kept. In 0x83 0x81 0x83 0x81 with size 4, three bytes fit but the third opens a second
// pair, so 2 remain. There 0x81 is a trail byte although it could also be a lead byte, so pairs
// have to be counted from the start of the text, not judged from the bytes at the cut.
TEST_P(IniFit, KeepsWholeCharacters) {
  EXPECT_EQ(platform::ini::FittingLength(GetParam().text, GetParam().size), GetParam().expected);
}

// "あ" is 0x82 0xA0, "ヂ" 0x83 0x61; "ｱ" 0xB1 is a single byte.
INSTANTIATE_TEST_SUITE_P(
    Cuts, IniFit,
    testing::Values(FitCase{"NoRoom", "abc", 0, 0}, FitCase{"OnlyTheNul", "abc", 1, 0},
                    FitCase{"Fits", "abc", 4, 3}, FitCase{"CutSingleBytes", "abcdef", 4, 3},
                    FitCase{"CutInsideDoubleByte", "a\x82\xA0", 3, 1},
                    FitCase{"CutAfterDoubleByte", "\x82\xA0z", 3, 2},
                    FitCase{"TrailByteLooksLikeLeadByte", "\x83\x81\x83\x81", 4, 2},
                    FitCase{"HalfWidthKatakanaIsOneByte", "\xB1\xB1\xB1", 3, 2},
                    FitCase{"FirstCharacterTooWide", "\x82\xA0", 2, 0}),
    testing_support::RowName());

}  // namespace
