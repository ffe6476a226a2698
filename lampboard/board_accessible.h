// SPDX-License-Identifier: GPL-3.0-or-later
// The board's own controls as screen readers see them: the lamp row with one child per lamp, its
// bit number and whether it is lit, the row of switches with its byte, and each switch as a
// two-state control checked while its bit is set. Each readout is static text with a text
// interface: a screen reader's review of the window reads its text when it reads the line, while
// a name is kept as the review first found it.
#pragma once

namespace lampboard {

class LampRow;
class SwitchButton;
class SwitchRow;

// Puts the board's interfaces in place of the plain widget ones; call before the first board
// window is shown. Calling it again does nothing.
void InstallBoardAccessibility();

// Tell a screen reader, when one listens, what changed.
void TellLampChanged(LampRow& row, int bit);
void TellValueChanged(LampRow& row);
void TellValueChanged(SwitchRow& row);
void TellCheckedChanged(SwitchButton& button);

}  // namespace lampboard
