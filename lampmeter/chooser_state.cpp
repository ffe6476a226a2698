// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/chooser_state.h"

// Holds the chooser's latest result, starting with no path and not cancelled.
QString ChosenPath;
QByteArray ChosenFile;
int16_t ChooserCancelled = 0;
