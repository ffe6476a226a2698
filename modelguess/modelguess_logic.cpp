#include "modelguess/machine_family.h"

namespace {

// GetKeyboardType's argument that asks for the subtype.
constexpr int32_t kSubtypeQuery = 1;

}  // namespace

QString MachineFamilyMessage(int32_t subtype) {
  if (subtype >= 0 && subtype <= 4) return QStringLiteral("機種はDOSVだと思います。");
  if (subtype == 0x0D01 || subtype == 0x0D04) return QStringLiteral("機種はPC98だと思います。");
  if (subtype == 0x0D02) return QStringLiteral("機種はPC9801VX(UX)だと思います。");
  if (subtype == 0x0D03) return QStringLiteral("機種はPC98XLだと思います。");
  return QStringLiteral("機種が不明です。どうもすみません。");
}

void ReportMachineFamily(platform::KeyboardInfo& keyboard, platform::Desktop& desktop) {
  desktop.Inform(MachineFamilyMessage(keyboard.KeyboardType(kSubtypeQuery)),
                 platform::Desktop::Icon::None);
}
