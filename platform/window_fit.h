// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping a window whole on the screen it opens on: a dense screen has fewer logical pixels than
// the positions the programs name were made for.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace platform {

// Where a window's outer rectangle goes so as to lie whole on `screen`: moved just enough along
// each axis, and not at all along an axis where it fits. A window wider or taller than the screen
// keeps its left or top edge on the screen's.
QPoint FitOnScreen(const QRect& outer, const QRect& screen);

// Moves a top-level window whose place would put it partly off the screen it opens on just enough
// to be whole on it: now, as it is shown and once its frame is known. A window that fits stays
// where it was put, and where the user moves it later is left alone.
void KeepWholeOnScreen(QWidget& window);

}  // namespace platform
