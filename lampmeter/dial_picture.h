// SPDX-License-Identifier: GPL-3.0-or-later
// The meter face behind the needle: a 160 x 100-pixel, 16-colour picture drawn in code.
#pragma once

#include <QImage>

namespace lampmeter {

inline constexpr int kDialPictureWidth = 160;
inline constexpr int kDialPictureHeight = 100;

// Light grey ground, a black arc with ticks labelled -20, -10, -3, 0 and +3, a red zone above 0,
// "dB" below the middle and a pale green band along the bottom. At a pixel ratio of 1 a
// Format_Indexed8 picture of 16 colours; at another ratio drawn anew at that many device pixels
// per logical pixel (Format_RGB32, its devicePixelRatio set).
QImage DialPicture(double pixelRatio = 1.0);

}  // namespace lampmeter
