// SPDX-License-Identifier: GPL-3.0-or-later
// caseflip: converts the case of a text with the system's byte-wise case routines.
#include "caseflip/caseflip_window.h"
#include "platform/program_main.h"

namespace {

// What --help prints.
constexpr char kGuide[] = R"(caseflip: converts the case of a text with the system's
byte-wise case routines, on the text's Shift-JIS form: only the
single-byte letters a-z and A-Z change.

Window "文字の大小変換" (case conversion of letters):
  The box holds the text to convert.
  "大 →小" (large to small)  converts the text to lower case.
  "小 → 大" (small to large)  converts the text to upper case.
  "終了" (end)               ends the program.

Environment: none.
)";

}  // namespace

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, {.name = "caseflip", .guide = kGuide},
                              platform::ShowWindow<caseflip::CaseflipWindow>);
}
