// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/message_words.h"

#include <gtest/gtest.h>

#include <string>

#include "common/testing/row_name.h"

namespace ravelio {
namespace {

// Table and single tests for the text the library shows people. Each ShownRow pairs a raw setting
// with the line ShownSetting must make of it: control characters, direction marks and bytes that
// are not UTF-8 become visible escapes, and long text is cut with its full byte count added. The
// remaining tests pin the two hex forms and the notes of UnservedPorts, read back from captured
// standard error.
struct ShownRow {
  const char* name;
  std::string text;
  std::string shown;
};
// googletest finds this overload through the row's namespace, so a failure prints the row name
// instead of its raw bytes.
void PrintTo(const ShownRow& row, std::ostream* out) {
  *out << row.name;
}

class ShownSettingTest : public ::testing::TestWithParam<ShownRow> {};

TEST_P(ShownSettingTest, IsOneReadableLine) {
  EXPECT_EQ(ShownSetting(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShownSettingTest,
    ::testing::Values(
        ShownRow{"PlainAsItIs", "i:0403:6010", "i:0403:6010"},
        ShownRow{"JapaneseAsItIs", "線17", "線17"},
        ShownRow{"ControlCharacters", "a\nb\tc\rd\x1B[2Je\x7F", "a\\nb\\tc\\rd\\x1B[2Je\\x7F"},
        ShownRow{"LineAndDirectionControls", "a\u2028b\u202Ec\u0085", "a\\u2028b\\u202Ec\\u0085"},
        ShownRow{"BytesThatAreNoUtf8",
                 "a\xFF\xC0\xAF"
                 "b\xED\xA0\x80",
                 "a\\xFF\\xC0\\xAFb\\xED\\xA0\\x80"},
        ShownRow{"AZeroByte", std::string("a\0b", 3), "a\\x00b"},
        ShownRow{"CutAfterItsLength", std::string(65, 'x'),
                 std::string(64, 'x') + "…, 65 bytes in all"},
        ShownRow{"ExactlyItsLength", std::string(64, 'x'), std::string(64, 'x')},
        ShownRow{"CountedInCharacters", std::string(70, '\n'),
                 [] {
                   // The limit of 64 counts characters before escaping: 70 newlines give 64
                   // two-character escapes, 128 characters in all, while the tail still counts the
                   // 70 input bytes.
                   std::string s;
                   for (int i = 0; i < 64; ++i) s += "\\n";
                   return s + "…, 70 bytes in all";
                 }()}),
    testing_support::RowName());

TEST(ShownSetting, AMebibyteIsCutShort) {
  const std::string shown = ShownSetting(std::string(1 << 20, 'a'));
  EXPECT_EQ(shown, std::string(64, 'a') + "…, 1048576 bytes in all");
}

TEST(MessageWords, HexForms) {
  // An address has a prefix and no padding, an id has no prefix and is padded to four digits.
  EXPECT_EQ(HexAddress(0x378), "0x378");
  EXPECT_EQ(HexId(0x403), "0403");
}

// A program that polls a port no backend serves would otherwise fill standard error.
TEST(UnservedPorts, AreNotedOnceEachWithTheBackendAndWhatItServes) {
  // The second Note(0x300) must add nothing, so three calls give two lines.
  UnservedPorts unserved("gpio");
  testing::internal::CaptureStderr();
  unserved.Note(0x300);
  unserved.Note(0x300);
  unserved.Note(0x301);
  const std::string noted = testing::internal::GetCapturedStderr();
  EXPECT_EQ(noted,
            "Ravelio.DLL: the gpio backend serves the printer ports' data and status addresses "
            "(0x40 and 0x42, 0x3BC and 0x3BD, 0x378 and 0x379, 0x278 and 0x279); 0x300 reads 0 "
            "and writes nothing.\n"
            "Ravelio.DLL: the gpio backend serves the printer ports' data and status addresses "
            "(0x40 and 0x42, 0x3BC and 0x3BD, 0x378 and 0x379, 0x278 and 0x279); 0x301 reads 0 "
            "and writes nothing.\n");
}

}  // namespace
}  // namespace ravelio
