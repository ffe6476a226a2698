// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/chooser_state.h"

QString ChosenPath;
int16_t ChooserCancelled = 0;
