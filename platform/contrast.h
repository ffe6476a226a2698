// SPDX-License-Identifier: GPL-3.0-or-later
// How well one colour stands out from another.
#pragma once

#include <QColor>

namespace platform {

// The contrast ratio of two colours as the web's accessibility guidelines reckon it: 1 for equal
// colours, 21 for black on white, the same in either order; 4.5 is the least they ask of body
// text, 3 of a control's marks.
double ContrastRatio(const QColor& a, const QColor& b);

}  // namespace platform
