// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampboard/board_controls.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include "lampboard/board_accessible.h"
#include "lampboard/board_drawing.h"
#include "platform/application.h"

namespace lampboard {

namespace {

// The panel colours serve both controls: kPanel fills the lamp row and the slot of a slide switch
// that is off, kPanelEdge outlines both.
const QColor kPanel(38, 44, 52);
const QColor kPanelEdge(20, 24, 30);
const QColor kPanelText(170, 186, 196);
// Radius of a lit lamp's halo, in lamp radii.
constexpr double kHalo = 1.45;

}  // namespace

LampRow::LampRow(QWidget* parent) : QWidget(parent) {}

// The XOR leaves a 1 for each bit that differs: going from 0x05 to 0x06 gives 0x03, so lamps 0 and
// 1 are redrawn and the other six stay. The byte is stored before anything is told, because the
// accessible interfaces read it back through Lit() and Byte().
void LampRow::SetByte(uint8_t value) {
  // Only the lamps that change are drawn again.
  const uint8_t changed = byte_ ^ value;
  if (changed == 0) return;
  byte_ = value;
  for (int i = 0; i < 8; ++i) {
    if ((changed >> i) & 1) {
      update(LampRect(i));
      // Unplugged, Lit() is false for all the lamps whatever the byte, so no lamp's checked state
      // has changed.
      if (plugged_) TellLampChanged(*this, i);
    }
  }
  TellValueChanged(*this);
}

void LampRow::SetPlugged(bool plugged) {
  if (plugged == plugged_) return;
  plugged_ = plugged;
  // The lamp colours depend on plugged_, so the cached pictures are dropped here and Sprite()
  // draws them anew at the next paint.
  sprites_[0] = sprites_[1] = QPixmap();
  update();
}

QRect LampRow::LampRect(int index) const {
  const Circle lamp = LampCircles(QSizeF(size()))[index];
  // The margin of 2 leaves room for the antialiased rim. A radius of 10 gives 10 * 1.45 + 2 =
  // 16.5, a square of 33 a side, which toAlignedRect() then widens to whole pixels so that nothing
  // is cut off.
  const double half = lamp.radius * kHalo + 2.0;
  return QRectF(lamp.center - QPointF(half, half), QSizeF(2 * half, 2 * half)).toAlignedRect();
}

QRect LampRow::LampArea(int index) const {
  const QRectF cell = LampCell(QSizeF(size()), index);
  // Edges rounded alike on both sides, so that a lamp ends where the next begins.
  const int left = qRound(cell.left());
  const int right = qRound(cell.right());
  // Cells from 0 to 12.5 and from 12.5 to 25 become pixels 0 to 12 and 13 to 24, with no gap and
  // no overlap.
  return {left, 0, right - left, height()};
}

void LampRow::resizeEvent(QResizeEvent*) {
  // The sprites are cut to the lamp size, which follows the widget's size.
  sprites_[0] = sprites_[1] = QPixmap();
}

// A lamp, halo and bezel included, drawn once and then copied for every lamp in that state.
const QPixmap& LampRow::Sprite(bool lit) {
  QPixmap& sprite = sprites_[lit ? 1 : 0];
  // A null pixmap means not drawn yet; SetPlugged() and resizeEvent() set it back to that.
  if (!sprite.isNull()) return sprite;
  // Lamp 0 stands for all eight, which relies on the lamps sharing one radius.
  const QRect box = LampRect(0);
  const double ratio = devicePixelRatioF();
  // The pixmap is sized in device pixels: at a ratio of 2 a box of 33 gets 66. Once the ratio is
  // set on it, the painter still works in widget units.
  sprite = QPixmap((QSizeF(box.size()) * ratio).toSize());
  sprite.setDevicePixelRatio(ratio);
  // A new pixmap's contents are undefined, and the panel must show through around the lamp.
  sprite.fill(Qt::transparent);
  const Circle lamp = LampCircles(QSizeF(size()))[0];
  const QPointF centre = lamp.center - QPointF(box.topLeft());
  const double r = lamp.radius;
  const LampColors colors = LampColorsFor(lit, plugged_);

  QPainter p(&sprite);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  if (lit) {
    // A soft halo so that a lit lamp reads at a glance.
    QRadialGradient halo(centre, r * kHalo);
    // The fade starts at 0.6 * 1.45 = 0.87 of the lamp radius, under the glass, so the visible
    // halo is already fading where it leaves the bezel.
    halo.setColorAt(0.6, kLampPalette.haloInner);
    halo.setColorAt(1.0, kLampPalette.haloOuter);
    p.setBrush(halo);
    p.drawEllipse(centre, r * kHalo, r * kHalo);
  }
  // Bezel, then the glass with a highlight towards the upper left.
  p.setBrush(kLampPalette.bezel);
  p.drawEllipse(centre, r + 2.0, r + 2.0);
  QRadialGradient glass(centre - QPointF(r * 0.3, r * 0.3), r * 1.3);
  glass.setColorAt(0.0, colors.centre);
  glass.setColorAt(1.0, colors.rim);
  p.setBrush(glass);
  p.drawEllipse(centre, r, r);
  p.setBrush(lit ? kLampPalette.highlightLit : kLampPalette.highlightDark);
  p.drawEllipse(centre - QPointF(r * 0.35, r * 0.38), r * 0.25, r * 0.18);
  return sprite;
}

void LampRow::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
  // widget.
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(kPanelEdge, 1));
  p.setBrush(kPanel);
  p.drawRoundedRect(area, 6, 6);

  const QSizeF size = QSizeF(width(), height());
  p.setFont(platform::UiFont(8));
  p.setPen(kPanelText);
  for (int i = 0; i < 8; ++i) {
    const QRect box = LampRect(i);
    // After a single lamp changes, only sprites touching the exposed area are copied.
    if (box.intersects(event->rect())) {
      // Unplugged, every lamp uses the unlit sprite, while byte_ is kept for when the row is
      // plugged in again.
      p.drawPixmap(box.topLeft(), Sprite(plugged_ && ((byte_ >> i) & 1)));
    }
    p.drawText(LampLabelRect(size, i), Qt::AlignHCenter | Qt::AlignTop, QString::number(i));
  }
}

SwitchRow::SwitchRow(QWidget* parent) : QWidget(parent) {}

void SwitchRow::SetByte(uint8_t value) {
  if (value == byte_) return;
  byte_ = value;
  TellValueChanged(*this);
}

SwitchButton::SwitchButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
  setCursor(Qt::PointingHandCursor);
}

// Sets only what is shown and emits no pressed() or released(), so showing the port's state is not
// taken for a user's action.
void SwitchButton::SetOn(bool on) {
  if (on == on_) return;
  on_ = on;
  update();
  TellCheckedChanged(*this);
}

bool SwitchButton::hitButton(const QPoint& pos) const {
  if (kind_ == Kind::kStart) {
    // The resting cap is tested even while the button is drawn pressed in, so the area that takes
    // clicks does not move under the pointer.
    Circle cap = StartCap(QSizeF(width(), height()), false);
    cap.radius += 4;  // the bezel counts as part of the button
    return cap.Contains(pos);
  }
  return rect().contains(pos);
}

namespace {

// Return and keypad Enter work a switch as Space does: it is held while the key is down.
bool IsEnter(const QKeyEvent& event) {
  return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

QKeyEvent AsSpace(const QKeyEvent& event) {
  // The event type and auto-repeat flag carry over, so a held Enter is handled like a held Space.
  // The keypad modifier is dropped because a plain Space does not have it.
  return QKeyEvent(event.type(), Qt::Key_Space, event.modifiers() & ~Qt::KeypadModifier,
                   QStringLiteral(" "), event.isAutoRepeat());
}

}  // namespace

void SwitchButton::keyPressEvent(QKeyEvent* event) {
  if (!IsEnter(*event)) return QAbstractButton::keyPressEvent(event);
  QKeyEvent space = AsSpace(*event);
  QAbstractButton::keyPressEvent(&space);
  // The base class judged the copy, so its verdict goes back to the real event; Qt passes an
  // ignored key on to the parent widget.
  event->setAccepted(space.isAccepted());
}

// Must translate the same keys as keyPressEvent(), or a switch pressed with Enter would stay down.
void SwitchButton::keyReleaseEvent(QKeyEvent* event) {
  if (!IsEnter(*event)) return QAbstractButton::keyReleaseEvent(event);
  QKeyEvent space = AsSpace(*event);
  QAbstractButton::keyReleaseEvent(&space);
  event->setAccepted(space.isAccepted());
}

void SwitchButton::paintEvent(QPaintEvent*) {
  if (kind_ == Kind::kStart) {
    PaintStart();
  } else {
    PaintSlide();
  }
}

void SwitchButton::PaintStart() {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSizeF size(width(), height());
  // Only the cap and its label move when pressed in; bezel, lit ring and focus ring are placed
  // from the resting cap and stay put.
  const bool pressedIn = isDown() || on_;
  const Circle rest = StartCap(size, false);
  const Circle cap = StartCap(size, pressedIn);

  // Bezel ring.
  QRadialGradient bezel(rest.center, rest.radius + 7);
  // With a resting radius of 28 the bezel reaches 35, and 0.80 of that is 28: the shading begins
  // at the cap's edge.
  bezel.setColorAt(0.80, QColor(70, 76, 84));
  bezel.setColorAt(1.00, QColor(28, 32, 38));
  p.setPen(Qt::NoPen);
  p.setBrush(bezel);
  p.drawEllipse(rest.center, rest.radius + 7, rest.radius + 7);

  // Disabled takes precedence over on.
  QColor base = !isEnabled() ? QColor(130, 120, 120)
                : on_        ? QColor(255, 84, 64)
                             : QColor(200, 40, 36);
  QRadialGradient face(cap.center - QPointF(cap.radius * 0.35, cap.radius * 0.4), cap.radius * 1.5);
  face.setColorAt(0.0, base.lighter(pressedIn ? 130 : 150));
  face.setColorAt(0.7, base);
  face.setColorAt(1.0, base.darker(160));
  p.setBrush(face);
  p.setPen(QPen(base.darker(220), 1.2));
  p.drawEllipse(cap.center, cap.radius, cap.radius);

  if (on_) {
    // A lit ring tells that the bit is set on the port, also when the press came from elsewhere.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 214, 60), 2.5));
    p.drawEllipse(rest.center, rest.radius + 3.5, rest.radius + 3.5);
  }

  QFont font = platform::UiFont(11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(255, 255, 255, isEnabled() ? 235 : 150));
  p.drawText(cap.Bounds(), Qt::AlignCenter, text());

  if (hasFocus()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 90, 110), 1, Qt::DotLine));
    p.drawEllipse(rest.center, rest.radius + 8.5, rest.radius + 8.5);
  }
}

void SwitchButton::PaintSlide() {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The shape follows on_ alone, so the knob slides when SetOn() changes the bit; holding the
  // switch down merely darkens the knob's top.
  const SlideShape shape = SlideSwitchShape(QSizeF(width(), height()), on_);

  QFont font = platform::UiFont(8);
  p.setFont(font);
  p.setPen(isEnabled() ? QColor(0, 64, 72) : QColor(90, 120, 120));
  p.drawText(shape.label, Qt::AlignHCenter | Qt::AlignVCenter, text());

  p.setPen(QPen(kPanelEdge, 1));
  p.setBrush(!isEnabled() ? QColor(110, 116, 120) : on_ ? QColor(24, 120, 72) : kPanel);
  p.drawRoundedRect(shape.slot, 3, 3);

  QLinearGradient knob(shape.knob.topLeft(), shape.knob.bottomLeft());
  knob.setColorAt(0.0, isDown() ? QColor(210, 214, 218) : QColor(250, 250, 250));
  knob.setColorAt(1.0, QColor(180, 186, 192));
  p.setPen(QPen(QColor(90, 96, 104), 0.8));
  p.setBrush(knob);
  p.drawRoundedRect(shape.knob, 2, 2);

  if (hasFocus()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 90, 110), 1, Qt::DotLine));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

}  // namespace lampboard
