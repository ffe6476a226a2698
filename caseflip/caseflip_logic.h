// SPDX-License-Identifier: GPL-3.0-or-later
// The case conversion of the case converter, on the text's CP932 form.
#pragma once

#include <QString>

#include "platform/desktop.h"

namespace caseflip {

enum class Case { kLower, kUpper };

// The text converted by the system's byte-wise case routine: only the single-byte letters change,
// double-byte characters and half-width katakana stay as they are.
QString ConvertCase(const QString& text, Case to);

// What the window CASEFLIP's buttons do.
class CaseflipLogic {
 public:
  explicit CaseflipLogic(platform::Desktop& desktop) : desktop_(desktop) {}

  // The text for the box after a conversion of `text`.
  QString ConvertToLower(const QString& text) const { return ConvertCase(text, Case::kLower); }
  QString ConvertToUpper(const QString& text) const { return ConvertCase(text, Case::kUpper); }
  void EndProgram() { desktop_.EndProgram(); }

 private:
  platform::Desktop& desktop_;
};

}  // namespace caseflip
