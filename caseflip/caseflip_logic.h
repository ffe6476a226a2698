// SPDX-License-Identifier: GPL-3.0-or-later
// The case conversion of the case converter, on the text's CP932 form.
#pragma once

#include <QString>

#include "platform/desktop.h"

namespace caseflip {

enum class Case { Lower, Upper };

// The text converted by the system's byte-wise case routine: only the single-byte letters change,
// double-byte characters and half-width katakana stay as they are.
QString ConvertCase(const QString& text, Case to);

// The handlers of the window CASEFLIP.
class CaseflipLogic {
 public:
  explicit CaseflipLogic(platform::Desktop& desktop) : desktop_(desktop) {}

  // Command1(1) converts text to lower case, Command1(2) to upper case, Command1(0) ends the
  // program. Returns the new text of Text1.
  QString Command1Click(int index, const QString& text1);

 private:
  platform::Desktop& desktop_;
};

}  // namespace caseflip
