#include "platform/controls.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace platform {

void SetFixedWindowFlags(QWidget& window, bool maximiseButton) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  flags |= maximiseButton ? Qt::WindowMinMaxButtonsHint : Qt::WindowMinimizeButtonHint;
  window.setWindowFlags(flags);
}

QPushButton* MakeButton(QWidget* parent, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setAutoDefault(true);
  return button;
}

void MakeOpaque(QLabel& label, const QColor& window, const QColor& text) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  label.setPalette(palette);
  label.setAutoFillBackground(true);
}

void MakeOpaque(QLabel& label) {
  const QPalette system = QApplication::palette();
  MakeOpaque(label, system.color(QPalette::Button), system.color(QPalette::ButtonText));
}

}  // namespace platform
