#include "lampmeter/dial_widget.h"

#include <QPainter>

namespace lampmeter {

DialWidget::DialWidget(DialSurface& surface, QWidget* parent) : QFrame(parent), surface_(surface) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(kDialBorderPx);
  surface_.SetOnChanged([this] { update(contentsRect()); });
}

DialWidget::~DialWidget() {
  surface_.SetOnChanged(nullptr);
}

void DialWidget::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect area = contentsRect();
  painter.setClipRect(area);
  painter.drawImage(area.topLeft(), surface_.Image());
}

}  // namespace lampmeter
