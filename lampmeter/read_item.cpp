// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/read_item.h"

#include "lampmeter/chooser_state.h"

namespace lampmeter {

void PrepareForReading(ChooserPreparation& chooser) {
  chooser.SetCaption(QStringLiteral("読込"));
  chooser.SetNameText(QStringLiteral("*.WAV"), 1);
  chooser.ApplyToFileList(chooser.NameText());
  chooser.SetFilePattern(QStringLiteral("*.WAV"));
}

void RunReadItem(const ReadItemSteps& steps) {
  if (steps.ending()) return;
  ChooserCancelled = 0;
  steps.showChooserModally(PrepareForReading);
  // The program may have ended while the chooser was open (a trigger with no file chosen).
  if (steps.ending()) return;
  if (ChooserCancelled != 1) {
    steps.setCaption(ChosenPath);
    steps.loadWave();
  }
  ChooserCancelled = 0;
}

}  // namespace lampmeter
