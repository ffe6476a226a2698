// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotframe/drawing_surface.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

#include "plotframe/plotframe_logic.h"

namespace plotframe {

namespace {

// Assistive software sees the surface as a canvas, not as an empty stretch of window.
QAccessibleInterface* SurfaceAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(DrawingSurface::staticMetaObject.className())) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Canvas);
}

}  // namespace

DrawingSurface::DrawingSurface(const ScaleDemoLogic& logic, QWidget* parent)
    : QWidget(parent), logic_(logic) {
  static const bool accessibleInstalled = [] {
    QAccessible::installFactory(&SurfaceAccessible);
    return true;
  }();
  Q_UNUSED(accessibleInstalled);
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
