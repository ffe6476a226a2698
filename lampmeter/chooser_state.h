// SPDX-License-Identifier: GPL-3.0-or-later
// What the file chooser hands to the main window: lampmeter's two program-wide variables, and the
// bytes behind the path.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Full path of the file chosen last in the file chooser, as the chooser shows it (the caption
// shows the same); empty until a choice.
extern QString ChosenPath;
// The same path in the file system's own bytes, which need not be UTF-8 (a CP932 name from a
// Japanese disk). The loader opens these while they are what ChosenPath shows.
extern QByteArray ChosenFile;
// 1 when the chooser was left without a choice, else 0.
extern int16_t ChooserCancelled;
