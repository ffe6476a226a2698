// SPDX-License-Identifier: GPL-3.0-or-later
// The board's own controls: the row of lamps and the switches, painted from the shapes of
// board_drawing.h.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <cstdint>

namespace lampboard {

// Eight round lamps showing one byte, bit 0 at the left, on a dark panel.
class LampRow final : public QWidget {
  Q_OBJECT
 public:
  explicit LampRow(QWidget* parent = nullptr);
  void SetByte(uint8_t value);
  void SetPlugged(bool plugged);
  uint8_t Byte() const { return byte_; }
  bool Plugged() const { return plugged_; }
  bool Lit(int index) const { return plugged_ && ((byte_ >> index) & 1); }
  // The part of the widget lamp `index` covers, its halo included: what a change repaints.
  QRect LampRect(int index) const;
  // The lamp's own share of the row, its number included; the eight do not overlap.
  QRect LampArea(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const QPixmap& Sprite(bool lit);

  uint8_t byte_ = 0;
  bool plugged_ = true;
  QPixmap sprites_[2];  // unlit and lit lamp for the current size and plugged state
};

// The switches of one status byte, with the byte they show; it paints nothing of its own.
class SwitchRow final : public QWidget {
  Q_OBJECT
 public:
  explicit SwitchRow(QWidget* parent = nullptr);
  void SetByte(uint8_t value);
  uint8_t Byte() const { return byte_; }

 private:
  uint8_t byte_ = 0;
};

// The hex readout of a byte beside its row. A screen reader reads its text anew each time (see
// board_accessible.h).
class ByteReadout final : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
};

// A switch of the status byte: the big round start button or a small slide switch. It shows the
// bit as the port holds it (SetOn); pressed() and released() tell what the user does. Space,
// Return and keypad Enter hold it like the mouse button.
class SwitchButton final : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { kStart, kSlide };
  SwitchButton(Kind kind, QWidget* parent = nullptr);
  void SetOn(bool on);
  bool On() const { return on_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void PaintStart();
  void PaintSlide();

  Kind kind_;
  bool on_ = false;
};

}  // namespace lampboard
