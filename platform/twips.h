// SPDX-License-Identifier: GPL-3.0-or-later
// Twips (1/1440 inch) and pixels at the usual 15 twips a pixel. Plain arithmetic, no toolkit, so
// that logic libraries can place windows without linking the widgets.
#pragma once

namespace platform {

// Twips to pixels, to the nearest pixel; negative positions (a window partly off the screen)
// round the same way as positive ones.
constexpr int Px(int twips) {
  return twips >= 0 ? (twips + 7) / 15 : -((7 - twips) / 15);
}

// Pixels to twips.
constexpr int Twips(int pixels) {
  return pixels * 15;
}

}  // namespace platform
