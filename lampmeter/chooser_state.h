// SPDX-License-Identifier: GPL-3.0-or-later
// What the file chooser hands to the main window: lampmeter's two program-wide variables.
#pragma once

#include <QString>
#include <cstdint>

// Full path of the file chosen last in the file chooser; empty until a choice.
extern QString ChosenPath;
// 1 when the chooser was left without a choice, else 0.
extern int16_t ChooserCancelled;
