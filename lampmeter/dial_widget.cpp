#include "lampmeter/dial_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

namespace lampmeter {

DialWidget::DialWidget(DialSurface& surface, QWidget* parent) : QFrame(parent), surface_(surface) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(kDialBorderPx);
  // The frame and the image cover every pixel: nothing behind the widget needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The widget never touches the surface once it is gone, and a surface that outlives the widget
  // finds the pointer cleared. Only the part of the area that changed is repainted.
  surface_.SetOnChanged([widget = QPointer<DialWidget>(this)](QRect changed) {
    if (widget) {
      const QRect area = widget->contentsRect();
      widget->update(changed.translated(area.topLeft()) & area);
    }
  });
}

void DialWidget::paintEvent(QPaintEvent* event) {
  // Drawn at the screen's density; the surface follows the widget to another screen.
  surface_.SetPixelRatio(devicePixelRatioF());
  const QRect area = contentsRect();
  // A tick repaints inside the area only; the frame is drawn when it is exposed.
  if (!area.contains(event->rect())) QFrame::paintEvent(event);
  QPainter painter(this);
  const QImage& image = surface_.Image();
  const double ratio = image.devicePixelRatio();
  for (const QRect& rect : event->region()) {
    const QRect target = rect & area;
    if (target.isEmpty()) continue;
    const QRectF from = QRectF(target.translated(-area.topLeft()));
    painter.drawImage(QRectF(target), image,
                      QRectF(from.topLeft() * ratio, from.size() * ratio));
  }
}

}  // namespace lampmeter
