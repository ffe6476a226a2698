// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"

#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>
#include <vector>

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

namespace {

// Keeps a control's own roles in the colours of the inherited ones. It owns the control's own
// palette: it sets exactly its roles, so that every other role goes on following the parent.
class RoleFollower final : public QObject {
 public:
  using Roles = std::vector<std::pair<QPalette::ColorRole, QPalette::ColorRole>>;
  RoleFollower(QWidget& control, Roles roles) : QObject(&control), control_(control) {
    roles_ = std::move(roles);
    control.installEventFilter(this);
    Apply();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::PaletteChange:
      case QEvent::ApplicationPaletteChange:
      case QEvent::ThemeChange:
        Apply();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Apply() {
    // The palette the control inherits: its parent's, or the application's for a window.
    const QPalette inherited = control_.parentWidget() ? control_.parentWidget()->palette()
                                                       : QApplication::palette(&control_);
    const QPalette current = control_.palette();
    QPalette own;
    bool same = true;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      for (const auto& [role, from] : roles_) {
        const QColor colour = inherited.color(group, from);
        own.setColor(group, role, colour);
        same = same && current.color(group, role) == colour;
      }
    }
    // Setting the palette sends another change, which then finds nothing to do.
    if (!same) control_.setPalette(own);
  }

  QWidget& control_;
  Roles roles_;
};

// Puts the focus frame around the control while it has the focus.
class FocusFrameKeeper final : public QObject {
 public:
  explicit FocusFrameKeeper(QWidget& control) : QObject(&control), control_(control) {
    control.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      if (!frame_) frame_ = new QFocusFrame(control_.parentWidget());
      frame_->setWidget(&control_);
    } else if (event->type() == QEvent::FocusOut && frame_) {
      frame_->setWidget(nullptr);
    }
    return false;
  }

 private:
  QWidget& control_;
  QPointer<QFocusFrame> frame_;
};

}  // namespace

void FollowRoles(QWidget& control,
                 std::initializer_list<std::pair<QPalette::ColorRole, QPalette::ColorRole>> roles) {
  new RoleFollower(control, RoleFollower::Roles(roles));
}

void MakeOpaque(QLabel& label, QPalette::ColorRole window, QPalette::ColorRole text) {
  FollowRoles(label, {{QPalette::Window, window}, {QPalette::WindowText, text}});
  label.setAutoFillBackground(true);
}

void MakeOpaque(QLabel& label) {
  MakeOpaque(label, QPalette::Button, QPalette::ButtonText);
}

void ShowFocusFrame(QWidget& control) {
  new FocusFrameKeeper(control);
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
  // Only these roles are the window's own: a copy of its palette would fix every other role at
  // the theme's colours of the moment, and its controls would no longer follow a theme change.
  QPalette palette;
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
