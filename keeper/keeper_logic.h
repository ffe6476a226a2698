// SPDX-License-Identifier: GPL-3.0-or-later
// What the settings window does, apart from its widgets: restoring position, colour and label text
// from Keeper.ini beside the program, and saving them on END.
#pragma once

#include <QPoint>
#include <QString>
#include <cstdint>
#include <optional>

#include "platform/desktop.h"

namespace keeper {

class FrmKeeperLogic {
 public:
  // What the window shows after the restore.
  struct Restored {
    int32_t leftTwips = 0;  // outer edges as stored
    int32_t topTwips = 0;
    QPoint outerPx;  // where the window goes, in pixels
    QString label1;
    uint32_t background = 0;  // a colour value for platform::ColorFromValue
    QString text1;
  };

  explicit FrmKeeperLogic(platform::Desktop& desktop);

  // Window load: sets ProfilePath and reads the four entries.
  Restored Restore();

  // END: reads the colour typed into Text1, saves position, colour and the sample text, and ends.
  // outerPx is the window's outer top-left corner now. A colour that is no number, or that does
  // not fit 32 bits, is refused with a message: nothing is written and false comes back.
  bool SaveAndEnd(QPoint outerPx, const QString& text1);

  // The colour of the last restore or save; nothing when the stored one was no 32-bit number.
  std::optional<int32_t> SampleColor() const { return sampleColor_; }

  // Pixels for a stored position in twips, held to what a window system can place (X11 keeps
  // window positions in 16 bits).
  static int PixelsForTwips(int32_t twips);
  // The background for a colour value: the value itself when it is a colour, else the system
  // window colour.
  static uint32_t BackgroundFor(std::optional<int32_t> color);

  // Texts of the messages that refuse a Text1.
  static QString NotANumberMessage();
  static QString OutOfRangeMessage();

 private:
  int32_t OuterTwips(int nowPx, int placedPx, int32_t placedTwips) const;

  platform::Desktop& desktop_;
  std::optional<int32_t> sampleColor_;
  Restored restored_;
};

}  // namespace keeper
