// SPDX-License-Identifier: GPL-3.0-or-later
// What the file chooser shows for the bytes of a name or a path, and its byte paths.
#include "lampmeter/chooser_names.h"

#include <gtest/gtest.h>

#include <ostream>

#include "common/testing/row_name.h"

namespace lampmeter {
namespace {

struct NameRow {
  const char* name;
  QByteArray bytes;
  const char16_t* shown;
};

void PrintTo(const NameRow& row, std::ostream* out) {
  *out << row.name;
}

class ShownNameTest : public testing::TestWithParam<NameRow> {};

TEST_P(ShownNameTest, ShowsTheNameInOneReadableRow) {
  EXPECT_EQ(ShownName(GetParam().bytes), QString::fromUtf16(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShownNameTest,
    testing::Values(
        NameRow{"Utf8", "\xE3\x82\xB5\xE3\x83\xB3\xE3\x83\x97\xE3\x83\xAB.wav", u"サンプル.wav"},
        // As a disk or an archive from a Japanese PC holds them.
        NameRow{"Cp932", "\x83\x54\x83\x93\x83\x76\x83\x8B.wav", u"サンプル.wav"},
        NameRow{"Cp932HalfWidthKatakana", "\xB1\xB2.wav", u"ｱｲ.wav"},
        // Neither UTF-8 nor CP932 (Latin-1): the bytes that are neither are written out.
        NameRow{"InvalidBytes", "caf\xE9.wav", u"caf\\xE9.wav"},
        NameRow{"Utf8BeforeAnInvalidByte", "\xE6\x97\xA5\xFF.wav", u"日\\xFF.wav"},
        NameRow{"Newline", "a\nb.wav", u"a\\nb.wav"},
        NameRow{"TabAndEscape", "a\t\x1B.wav", u"a\\t\\x1B.wav"},
        NameRow{"Delete", "a\x7F.wav", u"a\\x7F.wav"},
        // A name that would show its end backwards, as "evil.wav" turned around.
        NameRow{"RightToLeftOverride", "\xE2\x80\xAEvaw.exe", u"\\u202Evaw.exe"},
        NameRow{"LineSeparator", "a\xE2\x80\xA8z.wav", u"a\\u2028z.wav"},
        NameRow{"Cp932WithANewline", "\x89\xB9\n\x90\xBA", u"音\\n声"}),
    testing_support::RowName());

struct NoteRow {
  const char* name;
  QByteArray bytes;
  const char* note;
};

void PrintTo(const NoteRow& row, std::ostream* out) {
  *out << row.name;
}

class NameBytesNoteTest : public testing::TestWithParam<NoteRow> {};

// Two names that showed alike could not be told apart; the decoded or escaped one of each pair
// below now has a note with its bytes, and the other none.
TEST_P(NameBytesNoteTest, MarksTheNamesNotShownAsTheirOwnText) {
  EXPECT_EQ(NameBytesNote(GetParam().bytes), QString::fromUtf8(GetParam().note));
}

INSTANTIATE_TEST_SUITE_P(Names, NameBytesNoteTest,
                         testing::Values(NoteRow{"Utf8", "\xE3\x83\x86.wav", ""},
                                         NoteRow{"Cp932", "\x83\x65.wav",
                                                 "CP932: 83 65 2E 77 61 76"},
                                         NoteRow{"EscapedByte", "\x82", "Bytes: 82"},
                                         NoteRow{"TextOfAnEscape", "\\x82", ""},
                                         NoteRow{"EscapedControl", "a\nb", "Bytes: 61 0A 62"},
                                         NoteRow{"TextOfAControlEscape", "a\\nb", ""}),
                         testing_support::RowName());

TEST(ShownPathTest, ShowsEachPartAsItsName) {
  EXPECT_EQ(ShownPath("/home/\x89\xB9\x90\xBA/a\nb.wav"), u"/home/音声/a\\nb.wav");
  EXPECT_EQ(ShownPath("/"), u"/");
}

struct CleanRow {
  const char* name;
  const char* path;
  const char* clean;
};

void PrintTo(const CleanRow& row, std::ostream* out) {
  *out << row.name;
}

class CleanPathTest : public testing::TestWithParam<CleanRow> {};

TEST_P(CleanPathTest, ResolvesDotsAndSlashes) {
  EXPECT_EQ(CleanPath(GetParam().path), QByteArray(GetParam().clean));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CleanPathTest,
    testing::Values(CleanRow{"Root", "/", "/"}, CleanRow{"TrailingSlash", "/a/b/", "/a/b"},
                    CleanRow{"DoubleSlash", "/a//b", "/a/b"}, CleanRow{"Dot", "/a/./b", "/a/b"},
                    CleanRow{"DotDot", "/a/b/../c", "/a/c"},
                    CleanRow{"DotDotOfTheRoot", "/../a", "/a"},
                    // 0x2F is never the second byte of a CP932 character: the path splits there.
                    CleanRow{"Cp932", "/\x89\xB9/../\x90\xBA", "/\x90\xBA"}),
    testing_support::RowName());

}  // namespace
}  // namespace lampmeter
