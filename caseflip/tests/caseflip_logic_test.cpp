// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseflip/caseflip_logic.h"

#include <gtest/gtest.h>

#include "common/testing/fake_platform.h"
#include "common/testing/row_name.h"

namespace caseflip {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

struct CaseRow {
  const char* name;
  const char16_t* text;
  const char16_t* lower;
  const char16_t* upper;
};

// The kana and kanji below have trail bytes that are ASCII letters or a backslash in CP932:
// ア 83 41 ("A"), ヂ 83 61 ("a"), 電 93 64 ("d"), 右 89 45 ("E"), 表 95 5C ("\").
const CaseRow kRows[] = {
    {"InitialText", u"Text1", u"text1", u"TEXT1"},
    {"Empty", u"", u"", u""},
    {"KanaKanjiDigitsPunctuation", u"かなカナ漢字0123、。！？「」・ー",
     u"かなカナ漢字0123、。！？「」・ー", u"かなカナ漢字0123、。！？「」・ー"},
    {"TrailBytesThatLookLikeLetters", u"アヂ電右表", u"アヂ電右表", u"アヂ電右表"},
    {"LettersBetweenDoubleByteCharacters", u"ヂa電Bア表c右D", u"ヂa電bア表c右d", u"ヂA電Bア表C右D"},
    {"LetterRightAfterBackslashTrail", u"表xY表", u"表xy表", u"表XY表"},
    {"HalfWidthKatakana", u"ｱｲｳｶﾞﾊﾟｰ", u"ｱｲｳｶﾞﾊﾟｰ", u"ｱｲｳｶﾞﾊﾟｰ"},
    {"HalfWidthKatakanaAmongLetters", u"aｱBｲc", u"aｱbｲc", u"AｱBｲC"},
    // Characters the ANSI code page cannot hold, or holds only as another character, stay as
    // they are; the letters around them still convert.
    {"CharactersOutsideTheCodePage", u"Café ñ 😀 x", u"café ñ 😀 x", u"CAFé ñ 😀 X"},
    {"CharacterTheCodePageDrops", u"a\uFEFFb", u"a\uFEFFb", u"A\uFEFFB"},
    {"CharactersHeldAsAnotherOne", u"a¥b〜c～d", u"a¥b〜c～d", u"A¥B〜C～D"},
    {"AsciiPunctuation", u"Hello, World! [x]_{y}@`~", u"hello, world! [x]_{y}@`~",
     u"HELLO, WORLD! [X]_{Y}@`~"},
};

class ConvertCaseTest : public testing::TestWithParam<CaseRow> {};

TEST_P(ConvertCaseTest, ConvertsOnlySingleByteLetters) {
  const CaseRow& row = GetParam();
  const QString text = QString::fromUtf16(row.text);
  const QString lower = ConvertCase(text, Case::kLower);
  const QString upper = ConvertCase(text, Case::kUpper);
  EXPECT_EQ(lower, QString::fromUtf16(row.lower));
  EXPECT_EQ(upper, QString::fromUtf16(row.upper));
  // Twice is once, and a round trip does not bring the mixed case back.
  EXPECT_EQ(ConvertCase(lower, Case::kLower), lower);
  EXPECT_EQ(ConvertCase(upper, Case::kUpper), upper);
  EXPECT_EQ(ConvertCase(upper, Case::kLower), lower);
  EXPECT_EQ(ConvertCase(lower, Case::kUpper), upper);
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertCaseTest, testing::ValuesIn(kRows),
                         testing_support::RowName{});

TEST(ConvertCase, LongTextConvertsUpToItsLastCharacter) {
  const QString unit = QStringLiteral(u"ヂa表Bｱ1電x");
  QString text;
  while (text.size() + unit.size() <= 99999) text += unit;
  const qsizetype whole = text.size() / unit.size();
  text += QString(99999 - text.size(), QChar(u'k')) + QChar(u'q');
  ASSERT_EQ(text.size(), 100000);

  const QString upper = ConvertCase(text, Case::kUpper);
  ASSERT_EQ(upper.size(), text.size());
  EXPECT_EQ(upper.back(), QChar(u'Q'));
  EXPECT_EQ(upper.left(unit.size()), QStringLiteral(u"ヂA表Bｱ1電X"));
  EXPECT_EQ(upper.mid((whole - 1) * unit.size(), unit.size()), QStringLiteral(u"ヂA表Bｱ1電X"));
  EXPECT_EQ(ConvertCase(upper, Case::kLower).back(), QChar(u'q'));
}

TEST(CaseflipLogic, ConvertsEitherWayOrEnds) {
  FakeDesktop desktop;
  CaseflipLogic caseflip(desktop);
  EXPECT_EQ(caseflip.ConvertToLower(QStringLiteral("Text1")), QStringLiteral("text1"));
  EXPECT_EQ(caseflip.ConvertToUpper(QStringLiteral("Text1")), QStringLiteral("TEXT1"));
  EXPECT_FALSE(desktop.Ended());
  caseflip.EndProgram();
  EXPECT_TRUE(desktop.Ended());
}

}  // namespace
}  // namespace caseflip
