#include "plotframe/drawing_surface.h"

#include <QPaintEvent>
#include <QPainter>

#include "plotframe/plotframe_logic.h"

namespace plotframe {

DrawingSurface::DrawingSurface(const ScaleDemoLogic& logic, QWidget* parent)
    : QWidget(parent), logic_(logic) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

void DrawingSurface::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRegion(event->region());
  painter.fillRect(rect(), palette().color(QPalette::Window));
  // At its own size from the top-left corner; the widget's edges cut it.
  if (!logic_.Picture().isNull()) painter.drawImage(QPoint(0, 0), logic_.Picture());
  painter.drawImage(QPoint(0, 0), logic_.Drawing());
}

}  // namespace plotframe
