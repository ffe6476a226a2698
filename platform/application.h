// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of a program of the suite and the measures its windows are given in.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>

#include "platform/twips.h"

class QWidget;

namespace platform {

// The font family the windows name. It is mapped to the installed Japanese font of the same
// metrics.
inline constexpr const char16_t* kUiFontFamily = u"ＭＳ Ｐゴシック";

// Call first in main(): answers --help (prints `guide`, an English one-screen text, and a line on
// these options) and --version on standard output and returns true, after which the program ends
// with status 0. Every other argument is ignored, and false is returned.
bool AnswerGuideRequest(int argc, char** argv, const char* program, const char* guide);

// Call before QApplication exists: on a Wayland session, where a program cannot place its own
// window, picks the X11 platform plugin when one is there, so that stored positions hold.
void PrepareWindowSystem();

// Call once QApplication exists: makes the character type of the locale UTF-8 when it is not
// (under the C locale, say), so that the window system gets the programs' titles right; sets the
// program's title (the message boxes' title), names its desktop entry ("orvald-" + title) so that
// docks show the suite's icon, and maps kUiFontFamily to the installed Japanese font.
void SetUpApplication(const QString& title);

// The windows' font at the given size in points, e.g. 9.75.
QFont UiFont(double points);

// How PlaceWindow treats a place that would put the window partly off its screen.
enum class OffScreen {
  kMoveOnto,  // moved just enough for the window to be whole (KeepWholeOnScreen)
  kAsGiven,   // left there: the caller places the window where its user left it
};

// Places a top-level window: outer left/top edges and client size in twips.
void PlaceWindow(QWidget& window, int leftTwips, int topTwips, int clientWidthTwips,
                 int clientHeightTwips, OffScreen offScreen = OffScreen::kMoveOnto);

// Places a control inside its window's client area, in twips.
void PlaceControl(QWidget& control, int leftTwips, int topTwips, int widthTwips, int heightTwips);

// A colour value with red in the lowest byte; &H80000005 and &H80000008 are the system's window
// background and window text colours.
QColor ColorFromValue(uint32_t value);

}  // namespace platform
