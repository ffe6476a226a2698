#include "lampmeter/dial_widget.h"

#include <QPainter>
#include <QPointer>

namespace lampmeter {

DialWidget::DialWidget(DialSurface& surface, QWidget* parent) : QFrame(parent), surface_(surface) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(kDialBorderPx);
  // The widget never touches the surface once it is gone, and a surface that outlives the widget
  // finds the pointer cleared.
  surface_.SetOnChanged([widget = QPointer<DialWidget>(this)] {
    if (widget) widget->update(widget->contentsRect());
  });
}

void DialWidget::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect area = contentsRect();
  painter.setClipRect(area);
  painter.drawImage(area.topLeft(), surface_.Image());
}

}  // namespace lampmeter
