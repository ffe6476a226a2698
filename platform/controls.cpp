// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

#include "platform/application.h"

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

namespace {

// Takes the label's own shortcut event before QLabel, whose handling would click a button buddy.
class AccessKeyFocus final : public QObject {
 public:
  AccessKeyFocus(QLabel& label, QWidget& target) : QObject(&label), target_(&target) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Shortcut || !target_) return false;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    QWidget* candidate = target_;
    do {
      if (TakesFocus(*candidate, *window)) {
        candidate->setFocus(Qt::ShortcutFocusReason);
        break;
      }
      candidate = candidate->nextInFocusChain();
    } while (candidate && candidate != target_);
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    return true;
  }

 private:
  static bool TakesFocus(const QWidget& widget, const QWidget& window) {
    return widget.window() == &window && widget.isVisible() && widget.isEnabled() &&
           (widget.focusPolicy() & Qt::TabFocus) != 0;
  }

  QPointer<QWidget> target_;
};

}  // namespace

void SetAccessKeyTarget(QLabel& label, QWidget& target, QWidget* labelled) {
  // The buddy makes the label take its access key, show it underlined and name its control.
  label.setBuddy(labelled ? labelled : &target);
  label.installEventFilter(new AccessKeyFocus(label, target));
}

QString CaptionName(const QString& caption) {
  static const QRegularExpression kKeyInBrackets(QStringLiteral("[(（]&[^&][)）]"));
  QString name = caption;
  name.remove(kKeyInBrackets);
  // "&&" shows one "&"; any other "&" only marks the key.
  name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  name.remove(u'&');
  name.replace(u'\x01', u'&');
  name = name.trimmed();
  while (name.endsWith(u':') || name.endsWith(u'：')) name.chop(1);
  return name.trimmed();
}

void SetFixedBackground(QWidget& window, const QColor& background, const QColor& text) {
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  // Disabled text in the grey that the classic desktop draws it in.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
}

void SetFixedCyanBackground(QWidget& client, const QColor& text) {
  SetFixedBackground(client, ColorFromValue(0x00FFFF80), text);
}

QWidget* MakeClient(QMainWindow& window) {
  auto* client = new QWidget(&window);
  client->setObjectName(QStringLiteral("client"));
  window.setCentralWidget(client);
  return client;
}

QWidget* MakeCyanClient(QMainWindow& window, const QColor& text) {
  QWidget* client = MakeClient(window);
  SetFixedCyanBackground(*client, text);
  return client;
}

}  // namespace platform
