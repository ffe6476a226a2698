// SPDX-License-Identifier: GPL-3.0-or-later
// The file menu's read item: the file chooser prepared and shown modally, then the loader. The
// main window supplies the chooser and its own caption and loader; the order of the steps and
// the handling of ChosenPath and ChooserCancelled live here.
#pragma once

#include <QString>
#include <functional>

namespace lampmeter {

// The file chooser as its caller prepares it before showing it; frmOpenSave implements it.
class ChooserPreparation {
 public:
  virtual ~ChooserPreparation() = default;
  // The caption, which also sets the mode: "読込" reads, "保存" saves.
  virtual void SetCaption(const QString& caption) = 0;
  // The name field, with a selection of the given length from its start.
  virtual void SetNameText(const QString& text, int selectionLength) = 0;
  virtual QString NameText() const = 0;
  // Applies a text to the file list as its file name; false when it fails.
  virtual bool ApplyToFileList(const QString& text) = 0;
  virtual void SetFilePattern(const QString& pattern) = 0;
};

// Read mode on "*.WAV": the caption, the name field with its first character selected, that text
// applied to the file list, then the pattern.
void PrepareForReading(ChooserPreparation& chooser);

// What the read item needs of the main window.
struct ReadItemSteps {
  // Creates the chooser, whose opening steps run, lets `prepare` set it up, shows it modally and
  // returns once it has closed.
  std::function<void(const std::function<void(ChooserPreparation&)>& prepare)> showChooserModally;
  // True once the program is ending: no further step runs.
  std::function<bool()> ending;
  std::function<void(const QString& caption)> setCaption;
  // LoadWave over the main window's store.
  std::function<void()> loadWave;
};

// ChooserCancelled to 0, the chooser prepared for reading and shown; unless it was left without a
// choice, the caption becomes ChosenPath before the loader runs, whatever the loader then decides;
// ChooserCancelled is 0 again at the end.
void RunReadItem(const ReadItemSteps& steps);

}  // namespace lampmeter
