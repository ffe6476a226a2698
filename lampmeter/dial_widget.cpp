// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/dial_widget.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QBackingStore>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QWindow>
#include <cmath>
#include <cstring>

namespace lampmeter {
namespace {

// The dial as a read-only meter with a value from 0 to 255 (a progress bar to screen readers,
// which read out its value).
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

  QVariant currentValue() const override { return CurrentLevel(); }
  void setCurrentValue(const QVariant&) override {}  // the needle follows the sound only
  QVariant maximumValue() const override { return 255; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  int CurrentLevel() const {
    return static_cast<int>(std::lround(static_cast<const DialWidget*>(widget())->Level()));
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
    if (!widget) return;
    const QRect rect = changed.translated(widget->area_.topLeft()) & widget->area_;
    // A tick paints and shows its needle at once, in its own wake-up, with no repaint request
    // queued for later; a change made while painting waits for the next paint.
    if (widget->painting_) {
      widget->update(rect);
    } else if (!widget->ShowAtOnce(rect)) {
      widget->repaint(rect);
    }
  });
}

void DialWidget::LevelChanged() {
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(this, static_cast<int>(std::lround(Level())));
  QAccessible::updateAccessibility(&event);
}

void DialWidget::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  area_ = contentsRect();
}

bool DialWidget::Covered(const QRect& rect) const {
  for (const QObject* child : children()) {
    if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisible()) return true;
  }
  // Widgets later in their parent's list of children are stacked above the earlier ones.
  QRect inParent = rect.translated(pos());
  for (const QWidget* widget = this; !widget->isWindow();) {
    const QWidget* parent = widget->parentWidget();  // a widget that is no window has one
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
      if (!siblings[i]->isWidgetType()) continue;
      const auto* sibling = static_cast<const QWidget*>(siblings[i]);
      if (!sibling->isWindow() && sibling->isVisible() && sibling->geometry().intersects(inParent)) {
        return true;
      }
    }
    inParent.translate(parent->pos());
    widget = parent;
  }
  return false;
}

// The window's backing store holds what the window shows, each widget's part painted by that
// widget. Where nothing lies over the drawing area, copying the surface into the area's part of
// the store is what a repaint would do there, without the repaint's walk through the window.
bool DialWidget::ShowAtOnce(const QRect& rect) {
  if (rect.isEmpty() || !isVisible() || !updatesEnabled() || Covered(rect)) return false;
  QWidget* top = window();
  QBackingStore* store = top->backingStore();
  QWindow* native = top->windowHandle();
  if (store == nullptr || native == nullptr || !native->isExposed()) return false;
  const QPoint offset = mapTo(top, QPoint());
  const QRect target = rect.translated(offset);
  if (!QRect(QPoint(), store->size()).contains(target)) return false;
  const QRegion region(target);
  store->beginPaint(region);
  QPaintDevice* device = store->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) {
    store->endPaint();
    return false;
  }
  auto* shown = static_cast<QImage*>(device);
  const QImage& image = surface_.Image();
  const double ratio = image.devicePixelRatio();
  const QPoint from = rect.topLeft() - area_.topLeft();
  // The surface's pixels (RGB32, 0xffRRGGBB) are already opaque ARGB32 pixels, premultiplied or
  // not: on a plain screen they are copied row by row.
  const QImage::Format format = shown->format();
  const bool sameBytes = image.format() == QImage::Format_RGB32 &&
                         (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                          format == QImage::Format_ARGB32_Premultiplied);
  if (sameBytes && ratio == 1.0 && shown->devicePixelRatio() == 1.0) {
    const auto bytes = static_cast<size_t>(target.width()) * 4;
    for (int y = 0; y < target.height(); ++y) {
      std::memcpy(shown->scanLine(target.top() + y) + target.left() * 4,
                  image.constScanLine(from.y() + y) + from.x() * 4, bytes);
    }
  } else {
    QPainter painter(shown);
    painter.drawImage(QRectF(target), image,
                      QRectF(QPointF(from) * ratio, QSizeF(rect.size()) * ratio));
  }
  store->endPaint();
  store->flush(region, native);
  return true;
}

void DialWidget::paintEvent(QPaintEvent* event) {
  const QScopedValueRollback<bool> painting(painting_, true);
  // Drawn at the screen's density; the surface follows the widget to another screen.
  surface_.SetPixelRatio(devicePixelRatioF());
  const QRect area = area_;
  // A tick repaints inside the area only; the frame is drawn when it is exposed.
  if (!area.contains(event->rect())) QFrame::paintEvent(event);
  QPainter painter(this);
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
