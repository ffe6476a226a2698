// SPDX-License-Identifier: GPL-3.0-or-later
// The machine family guessed from the keyboard subtype, told in one message box.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/desktop.h"
#include "platform/keyboard.h"

namespace modelguess {

// The message for a keyboard subtype: DOS/V for 0 to 4, the PC-98 models for 0x0D01 to 0x0D04,
// an apology for anything else.
QString MachineFamilyMessage(int32_t subtype);

// Asks the keyboard for its subtype and shows the matching message in an OK box without icon;
// returns once the box is closed.
void ReportMachineFamily(platform::KeyboardInfo& keyboard, platform::Desktop& desktop);

}  // namespace modelguess
