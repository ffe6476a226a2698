#include "lampboard/board_controls.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "lampboard/board_drawing.h"
#include "platform/application.h"

namespace lampboard {

namespace {

const QColor kPanel(38, 44, 52);
const QColor kPanelEdge(20, 24, 30);
const QColor kPanelText(170, 186, 196);

}  // namespace

LampRow::LampRow(QWidget* parent) : QWidget(parent) {}

void LampRow::SetByte(uint8_t value) {
  if (value == byte_) return;
  byte_ = value;
  update();
}

void LampRow::SetPlugged(bool plugged) {
  if (plugged == plugged_) return;
  plugged_ = plugged;
  update();
}

void LampRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(kPanelEdge, 1));
  p.setBrush(kPanel);
  p.drawRoundedRect(area, 6, 6);

  const QSizeF size = QSizeF(width(), height());
  const auto lamps = LampCircles(size);
  QFont font = platform::UiFont(8);
  p.setFont(font);
  for (int i = 0; i < 8; ++i) {
    const Circle& lamp = lamps[i];
    const bool lit = plugged_ && ((byte_ >> i) & 1);
    const LampColors colors = LampColorsFor(lit, plugged_);
    if (lit) {
      // A soft halo so that a lit lamp reads at a glance.
      QRadialGradient halo(lamp.center, lamp.radius * 1.45);
      halo.setColorAt(0.6, QColor(255, 200, 40, 120));
      halo.setColorAt(1.0, QColor(255, 200, 40, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(halo);
      p.drawEllipse(lamp.center, lamp.radius * 1.45, lamp.radius * 1.45);
    }
    // Bezel, then the glass with a highlight towards the upper left.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(14, 16, 20));
    p.drawEllipse(lamp.center, lamp.radius + 2.0, lamp.radius + 2.0);
    QRadialGradient glass(lamp.center - QPointF(lamp.radius * 0.3, lamp.radius * 0.3),
                          lamp.radius * 1.3);
    glass.setColorAt(0.0, colors.centre);
    glass.setColorAt(1.0, colors.rim);
    p.setBrush(glass);
    p.drawEllipse(lamp.center, lamp.radius, lamp.radius);
    p.setBrush(QColor(255, 255, 255, lit ? 150 : 40));
    p.drawEllipse(lamp.center - QPointF(lamp.radius * 0.35, lamp.radius * 0.38), lamp.radius * 0.25,
                  lamp.radius * 0.18);

    p.setPen(kPanelText);
    p.drawText(LampLabelRect(size, i), Qt::AlignHCenter | Qt::AlignTop, QString::number(i));
  }
}

SwitchButton::SwitchButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
  setCursor(Qt::PointingHandCursor);
}

void SwitchButton::SetOn(bool on) {
  if (on == on_) return;
  on_ = on;
  update();
}

bool SwitchButton::hitButton(const QPoint& pos) const {
  if (kind_ == Kind::Start) {
    Circle cap = StartCap(QSizeF(width(), height()), false);
    cap.radius += 4;  // the bezel counts as part of the button
    return cap.Contains(pos);
  }
  return rect().contains(pos);
}

void SwitchButton::paintEvent(QPaintEvent*) {
  if (kind_ == Kind::Start) {
    PaintStart();
  } else {
    PaintSlide();
  }
}

void SwitchButton::PaintStart() {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSizeF size(width(), height());
  const bool pressedIn = isDown() || on_;
  const Circle rest = StartCap(size, false);
  const Circle cap = StartCap(size, pressedIn);

  // Bezel ring.
  QRadialGradient bezel(rest.center, rest.radius + 7);
  bezel.setColorAt(0.80, QColor(70, 76, 84));
  bezel.setColorAt(1.00, QColor(28, 32, 38));
  p.setPen(Qt::NoPen);
  p.setBrush(bezel);
  p.drawEllipse(rest.center, rest.radius + 7, rest.radius + 7);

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
