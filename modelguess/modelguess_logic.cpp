// SPDX-License-Identifier: GPL-3.0-or-later
#include "modelguess/modelguess_logic.h"

namespace modelguess {
namespace {

// GetKeyboardType's argument that asks for the subtype.
constexpr int32_t kSubtypeQuery = 1;

}  // namespace

QString MachineFamilyMessage(int32_t subtype) {
  switch (platform::MachineFamilyOf(subtype)) {
    case platform::MachineFamily::kDosV:
      return QStringLiteral("機種はDOSVだと思います。");
    case platform::MachineFamily::kPc98:
      // Two PC-98 subtypes name the model; the others say only the family.
      if (subtype == 0x0D02) return QStringLiteral("機種はPC9801VX(UX)だと思います。");
      if (subtype == 0x0D03) return QStringLiteral("機種はPC98XLだと思います。");
      return QStringLiteral("機種はPC98だと思います。");
    case platform::MachineFamily::kNone:
      break;
  }
  return QStringLiteral("機種が不明です。どうもすみません。");
}

void ReportMachineFamily(platform::KeyboardInfo& keyboard, platform::Desktop& desktop) {
  desktop.Inform(MachineFamilyMessage(keyboard.KeyboardType(kSubtypeQuery)),
                 platform::Desktop::Icon::kNone);
}

}  // namespace modelguess
