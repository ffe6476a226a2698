// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <QString>
#include <ostream>
#include <string>

#include "common/testing/row_name.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

using platform::FromAnsi;
using platform::ToAnsi;

struct RoundTripCase {
  const char* name;
  const char16_t* text;
  std::string bytes;
};

class Cp932RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(Cp932RoundTrip, ConvertsBothWays) {
  const auto& c = GetParam();
  const QString text = QString::fromUtf16(c.text);
  EXPECT_EQ(ToAnsi(text), c.bytes);
  EXPECT_EQ(FromAnsi(c.bytes), text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cp932RoundTrip,
    testing::Values(RoundTripCase{"Empty", u"", ""},
                    RoundTripCase{"Ascii", u"Text1 &H0", "Text1 &H0"},
                    RoundTripCase{"HalfWidthKatakanaAndKanji", u"ｻﾝﾌﾟﾙの色",
                                  "\xBB\xDD\xCC\xDF\xD9\x82\xCC\x90\x46"},
                    RoundTripCase{"TrailBytesInAsciiRange", u"表ヂソ", "\x95\x5C\x83\x61\x83\x5C"},
                    RoundTripCase{"BackslashStaysBackslash", u"C:\\ORVALD", "C:\\ORVALD"},
                    RoundTripCase{"NecSpecialAndIbmExtension", u"①髙", "\x87\x40\xFB\xFC"}),
    testing_support::RowName());

struct UnrepresentableCase {
  const char* name;
  QString text;
  std::string bytes;
};

class Cp932Unrepresentable : public testing::TestWithParam<UnrepresentableCase> {};

TEST_P(Cp932Unrepresentable, BecomesQuestionMarkAndKeepsTheRest) {
  EXPECT_EQ(ToAnsi(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cp932Unrepresentable,
    testing::Values(
        UnrepresentableCase{"Euro", QString::fromUtf16(u"1€"), "1?"},
        UnrepresentableCase{"AccentedLetter", QString::fromUtf16(u"café"), "caf?"},
        UnrepresentableCase{"EmojiIsOneCharacter", QString::fromUtf16(u"a😀b表"), "a?b\x95\x5C"},
        UnrepresentableCase{"Several", QString::fromUtf16(u"€€x€"), "??x?"},
        UnrepresentableCase{"LoneSurrogate", QString(QChar(0xD800)) + QStringLiteral("z"), "?z"}),
    testing_support::RowName());

TEST(Cp932, BytesThatAreNoCharacterBecomeReplacement) {
  EXPECT_EQ(FromAnsi("a\x81"), QString::fromUtf16(u"a\uFFFD"));
  EXPECT_EQ(FromAnsi("\x80x\xFD"), QString::fromUtf16(u"\uFFFDx\uFFFD"));
}

TEST(Cp932, LongTextConvertsInFull) {
  QString text;
  for (int i = 0; i < 5000; ++i) text += QString::fromUtf16(u"aｱ表");
  const std::string bytes = ToAnsi(text);
  EXPECT_EQ(bytes.size(), 5000u * 4);
  EXPECT_EQ(FromAnsi(bytes), text);
}

// After a bad sequence the text goes to iconv in small pieces, which cut multi-byte sequences in
// both directions: every character on both sides of each cut must still come through.
TEST(Cp932, TextAfterABadCharacterConvertsInFull) {
  QString text = QString::fromUtf16(u"é");
  std::string expected = "?";
  for (int i = 0; i < 500; ++i) {
    text += QString::fromUtf16(u"表aｱ");
    expected +=
        "\x95\x5C"
        "a"
        "\xB1";
  }
  EXPECT_EQ(ToAnsi(text), expected);
  // 0x80 is no CP932 character: it takes the place of the "?".
  std::string bytes = expected;
  bytes[0] = '\x80';
  EXPECT_EQ(FromAnsi(bytes), QString::fromUtf16(u"\uFFFD") + text.mid(1));
}

// A text of nothing but characters CP932 lacks: each one becomes one "?".
TEST(Cp932, ManyBadCharactersEachBecomeOneQuestionMark) {
  const QString text(50000, QChar(u'é'));
  EXPECT_EQ(ToAnsi(text), std::string(50000, '?'));
}

TEST(Cp932, PathBecomesLocalUtf8WithSlashes) {
  // "表" is 0x95 0x5C: its trail byte must not become a separator.
  EXPECT_EQ(platform::AnsiPathToLocal("/opt/\x95\x5C\\Keeper.ini"), "/opt/表/Keeper.ini");
  EXPECT_EQ(platform::AnsiPathToLocal("/\\Keeper.ini"), "//Keeper.ini");
  EXPECT_EQ(platform::AnsiPathToLocal(nullptr), "");
}

}  // namespace
