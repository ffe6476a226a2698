// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "common/testing/row_name.h"
#include "ravelio/backend.h"

namespace ravelio {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// In answers the tag whatever the port, so one read tells a test which maker built the backend.
// Tags start at 1 because a tag of 0 in a row means that no backend is made.
class Named final : public Backend {
 public:
  explicit Named(uint16_t tag) : tag_(tag) {}
  uint16_t In(uint16_t) override { return tag_; }
  void Out(uint16_t, uint8_t) override {}

 private:
  uint16_t tag_;
};

// Holds the address of the host rather than a copy, so that a test can check identity. The
// parameterized rows run MakeFirst too, so the test that reads it sets it back to null first.
const Host* hostSeen = nullptr;

std::unique_ptr<Backend> MakeFirst(const Host& host, std::string&) {
  hostSeen = &host;
  return std::make_unique<Named>(1);
}
std::unique_ptr<Backend> MakeSecond(const Host&, std::string&) {
  return std::make_unique<Named>(2);
}
// Only the detail goes into error; the row's summary and the newline before it are expected from
// MakeBackend.
std::unique_ptr<Backend> MakeRefusing(const Host&, std::string& error) {
  error = "RAVELIO_BACKEND=refusing: no device.";
  return nullptr;
}

// Order counts: an empty choice takes the first row. The last row pairs a null maker with a
// reason, the pairing that BackendTable asks of the real table as well.
constexpr BackendRow kRows[] = {
    {"first", MakeFirst, "一番目を使えません。", "the first", ""},
    {"second", MakeSecond, "二番目を使えません。", "the second", ""},
    {"refusing", MakeRefusing, "拒否されました。", "refuses", ""},
    {"absent", nullptr, "ありません。", "not built here", "this machine has none"},
};

void Tell(const std::string&) {}
void Doubt() {}
constexpr Host kHost{Tell, Doubt};

struct ChoiceRow {
  const char* name;
  const char* chosen;
  int tag;              // In() of the backend made, 0 for none
  const char* message;  // the whole two-line error, when none is made
};

class BackendChoiceTest : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(BackendChoiceTest, MakesTheNamedRowOrSaysWhyNot) {
  const ChoiceRow& row = GetParam();
  std::string error;
  std::unique_ptr<Backend> backend = MakeBackend(kRows, row.chosen, kHost, error);
  if (row.tag) {
    ASSERT_NE(backend, nullptr) << error;
    EXPECT_EQ(backend->In(0), row.tag);
    EXPECT_EQ(error, "");
  } else {
    EXPECT_EQ(backend, nullptr);
    EXPECT_EQ(error, row.message);
  }
}

// "Second" differs from "second" by one capital and is still unknown, so names match letter by
// letter. The list in that message follows the order of kRows, and a row added there changes the
// expected text.
INSTANTIATE_TEST_SUITE_P(
    Rows, BackendChoiceTest,
    ::testing::Values(
        ChoiceRow{"NoNameIsTheFirstRow", "", 1, ""}, ChoiceRow{"ANamedRow", "second", 2, ""},
        ChoiceRow{"ARefusalGivesTheSummaryThenTheDetail", "refusing", 0,
                  "拒否されました。\nRAVELIO_BACKEND=refusing: no device."},
        ChoiceRow{"AnAbsentRowSaysWhy", "absent", 0,
                  "ありません。\nRAVELIO_BACKEND=absent: this machine has none."},
        ChoiceRow{"AnUnknownNameListsEveryRow", "Second", 0,
                  "ポートの使い方の指定が正しくありません。\nRAVELIO_BACKEND=Second is not a "
                  "backend of Ravelio.DLL; the valid values are first (the default), second, "
                  "refusing and absent."}),
    testing_support::RowName());

TEST(BackendChoice, TheMakerGetsTheHost) {
  hostSeen = nullptr;
  std::string error;
  ASSERT_NE(MakeBackend(kRows, "first", kHost, error), nullptr);
  // Two addresses are compared: the maker has to get the caller's own host, not a copy of it.
  EXPECT_EQ(hostSeen, &kHost);
}

// The table the build made: the simulated space first, so that no choice means no hardware, and
// every row complete.
TEST(BackendTable, SimIsTheDefaultAndEveryRowIsComplete) {
  const std::span<const BackendRow> rows = BackendRows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().name, "sim");
  EXPECT_NE(rows.front().make, nullptr);
  std::set<std::string_view> names;
  for (const BackendRow& row : rows) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " is in the table twice";
    EXPECT_FALSE(row.summary.empty()) << row.name;
    EXPECT_FALSE(row.help.empty()) << row.name;
    // Exactly one of the two is given: a maker, or the reason why there is none.
    EXPECT_EQ(row.make == nullptr, !row.absent.empty()) << row.name;
  }
}

// A backend this build leaves out (ioport off x86) is still known by name and says why.
TEST(BackendTable, ABackendLeftOutOfThisBuildSaysWhyWhenChosen) {
  int leftOut = 0;
  for (const BackendRow& row : BackendRows()) {
    if (row.make) continue;
    ++leftOut;
    std::string error;
    EXPECT_EQ(MakeBackend(BackendRows(), row.name, kHost, error), nullptr);
    EXPECT_EQ(error, std::string(row.summary) + "\nRAVELIO_BACKEND=" + std::string(row.name) +
                         ": " + std::string(row.absent) + ".");
  }
  // With a maker in every row the loop checks nothing, and a skip shows that where a pass would
  // hide it.
  if (leftOut == 0) GTEST_SKIP() << "this build has every backend";
}

}  // namespace
}  // namespace ravelio
