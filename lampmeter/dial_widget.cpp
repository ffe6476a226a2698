// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/dial_widget.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace lampmeter {
namespace {

// The needle's level, 0 to 255, in whole percent of the full scale: a screen reader speaks a
// meter's value as a percentage of its range, so the value is that percentage.
int LevelPercent(double level) {
  return static_cast<int>(std::lround(std::clamp(level, 0.0, 255.0) * 100.0 / 255.0));
}

// The dial as a read-only meter with a value from 0 to 100 percent (a progress bar to screen
// readers, which read out its value).
class DialAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit DialAccessible(DialWidget* dial) : QAccessibleWidget(dial, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return QString::number(CurrentLevel());
    return QAccessibleWidget::text(kind);
  }
  // A meter: nobody sets its value. (Qt's AT-SPI bridge still lists Increase and Decrease for
  // anything with a value; they do nothing here.)
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
  }

  QVariant currentValue() const override { return CurrentLevel(); }
  void setCurrentValue(const QVariant&) override {}  // the needle follows the sound only
  QVariant maximumValue() const override { return 100; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  int CurrentLevel() const {
    return LevelPercent(static_cast<const DialWidget*>(widget())->Level());
  }
};

QAccessibleInterface* DialAccessibleFactory(const QString&, QObject* object) {
  if (auto* dial = dynamic_cast<DialWidget*>(object)) return new DialAccessible(dial);
  return nullptr;
}

}  // namespace

DialWidget::DialWidget(DialSurface& surface, QWidget* parent) : QFrame(parent), surface_(surface) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(kDialBorderPx);
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(DialAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  // The frame and the image cover every pixel: nothing behind the widget needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The widget never touches the surface once it is gone, and a surface that outlives the widget
  // finds the pointer cleared. Only the part of the area that changed is repainted.
  area_ = contentsRect();
  surface_.SetOnChanged([widget = QPointer<DialWidget>(this)](QRect changed) {
    if (widget) widget->update(changed.translated(widget->area_.topLeft()) & widget->area_);
  });
}

void DialWidget::LevelChanged() {
  if (!QAccessible::isActive()) return;
  // Every tick asks; the needle often stays where it was.
  const int level = LevelPercent(Level());
  if (level == toldLevel_) return;
  toldLevel_ = level;
  QAccessibleValueChangeEvent event(this, level);
  QAccessible::updateAccessibility(&event);
}

void DialWidget::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  area_ = contentsRect();
}

void DialWidget::paintEvent(QPaintEvent* event) {
  // Drawn at the screen's density; the surface follows the widget to another screen.
  surface_.SetPixelRatio(devicePixelRatioF());
  const QRect area = area_;
  QPainter painter(this);
  // At a fractional density the frame and the picture each leave a device pixel that straddles
  // their common edge to the other, and neither paints it: the background goes first, a device
  // pixel wider on every side (the widget's clip keeps it inside), so that no pixel the widget
  // promised to paint is left as it was.
  if (const double ratio = devicePixelRatioF(); ratio != std::floor(ratio)) {
    const double pixel = 1.0 / ratio;
    painter.fillRect(QRectF(event->rect()).adjusted(-pixel, -pixel, pixel, pixel),
                     surface_.Background());
  }
  // A tick repaints inside the area only; the frame is drawn when it is exposed.
  if (!area.contains(event->rect())) {
    painter.end();
    QFrame::paintEvent(event);
    painter.begin(this);
  }
  const QImage& image = surface_.Image();
  const double ratio = image.devicePixelRatio();
  for (const QRect& rect : event->region()) {
    const QRect target = rect & area;
    if (target.isEmpty()) continue;
    const QRectF from = QRectF(target.translated(-area.topLeft()));
    painter.drawImage(QRectF(target), image, QRectF(from.topLeft() * ratio, from.size() * ratio));
  }
}

}  // namespace lampmeter
