// SPDX-License-Identifier: GPL-3.0-or-later
// The read item's steps around the file chooser, with a scripted chooser and main window that
// write down what happens to them in order.
#include "lampmeter/read_item.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/testing/row_name.h"
#include "lampmeter/chooser_state.h"

namespace lampmeter {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

using Log = std::vector<std::string>;

class ScriptedChooser final : public ChooserPreparation {
 public:
  explicit ScriptedChooser(Log& log) : log_(log) {}
  void SetCaption(const QString& caption) override {
    log_.push_back("caption " + caption.toStdString());
  }
  void SetNameText(const QString& text, int selectionLength) override {
    name_ = text;
    log_.push_back("name " + text.toStdString() + " selected " + std::to_string(selectionLength));
  }
  QString NameText() const override { return name_; }
  bool ApplyToFileList(const QString& text) override {
    log_.push_back("apply " + text.toStdString());
    return true;
  }
  void SetFilePattern(const QString& pattern) override {
    log_.push_back("pattern " + pattern.toStdString());
  }

 private:
  Log& log_;
  QString name_;
};

struct ReadRow {
  const char* name;
  bool endedBefore;
  // What happens while the chooser is open.
  const char* chosen;  // nullptr: the chooser is left without a choice
  bool endsWhileOpen;
  Log after;  // what follows "shown"
  int16_t cancelledAfter;
};

class ReadItemTest : public testing::TestWithParam<ReadRow> {
 protected:
  void SetUp() override {
    ChosenPath = QStringLiteral("/earlier.wav");
    ChooserCancelled = 1;  // left over: the item must clear it before the chooser opens
  }
};

TEST_P(ReadItemTest, RunsItsStepsInOrder) {
  const ReadRow& row = GetParam();
  Log log;
  bool ended = row.endedBefore;
  RunReadItem({
      .showChooserModally =
          [&](const std::function<void(ChooserPreparation&)>& prepare) {
            log.push_back("opened with ChooserCancelled " + std::to_string(ChooserCancelled));
            ScriptedChooser chooser(log);
            prepare(chooser);
            log.push_back("shown");
            if (row.chosen) {
              ChosenPath = QString::fromUtf8(row.chosen);
            } else {
              ChooserCancelled = 1;
            }
            ended = row.endsWhileOpen;
          },
      .ending = [&] { return ended; },
      .setCaption =
          [&](const QString& caption) { log.push_back("window caption " + caption.toStdString()); },
      .loadWave = [&] { log.push_back("load " + ChosenPath.toStdString()); },
  });

  Log expected;
  if (!row.endedBefore) {
    expected = {"opened with ChooserCancelled 0",
                "caption 読込",
                "name *.WAV selected 1",
                "apply *.WAV",
                "pattern *.WAV",
                "shown"};
    expected.insert(expected.end(), row.after.begin(), row.after.end());
  }
  EXPECT_EQ(log, expected);
  EXPECT_EQ(ChooserCancelled, row.cancelledAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReadItemTest,
    testing::Values(
        // The caption changes before the loader runs.
        ReadRow{"AChoiceSetsTheCaptionThenLoads",
                false,
                "/w/tone.wav",
                false,
                {"window caption /w/tone.wav", "load /w/tone.wav"},
                0},
        ReadRow{"NoChoiceLeavesCaptionAndDataAlone", false, nullptr, false, {}, 0},
        ReadRow{"AnEndDuringTheChooserLoadsNothing", false, "/w/tone.wav", true, {}, 0},
        ReadRow{"AnEndedProgramOpensNoChooser", true, nullptr, false, {}, 1}),
    testing_support::RowName());

}  // namespace
}  // namespace lampmeter
