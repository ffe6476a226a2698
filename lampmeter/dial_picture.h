// The meter face behind the needle: a 160 x 100-pixel, 16-colour picture drawn in code.
#pragma once

#include <QImage>

namespace lampmeter {

inline constexpr int kDialPictureWidth = 160;
inline constexpr int kDialPictureHeight = 100;

// Light grey ground, a black arc with ticks labelled -20, -10, -3, 0 and +3, a red zone above 0,
// "dB" below the middle and a pale green band along the bottom. Format_Indexed8, 16 colours.
QImage DialPicture();

}  // namespace lampmeter
