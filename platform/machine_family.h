// SPDX-License-Identifier: GPL-3.0-or-later
// The machine families the suite tells apart: NEC PC-98 and IBM-compatible DOS/V.
#pragma once

#include <cstdint>

namespace platform {

// The values are those the programs store and compare: a printer port, an address menu item and
// the address in force belong to family 1 or 2; 0 is none (a keyboard of neither family, or the
// lamp output switched off).
enum class MachineFamily : int16_t { kNone = 0, kPc98 = 1, kDosV = 2 };

}  // namespace platform
