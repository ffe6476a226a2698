// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotframe/plotframe_window.h"

#include <QAccessible>
#include <QEvent>
#include <QExposeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include "platform/application.h"
#include "platform/controls.h"
#include "plotframe/drawing_surface.h"

namespace plotframe {

namespace {

struct Place {
  int left, top, width, height;
};

constexpr Place kButtonPlaces[] = {{3840, 2670, 555, 315}, {3840, 2310, 555, 315}};
constexpr const char16_t* kButtonCaptions[] = {u"END", u"描画"};
constexpr const char* kButtonDescriptions[] = {
    "Ends the program", "Draws the curve in the coordinate system set below the surface"};
constexpr Place kLabelPlaces[] = {
    {210, 3120, 825, 405}, {1290, 3120, 825, 405}, {2340, 3120, 825, 405}, {3450, 3120, 825, 405}};
constexpr const char* kLabelCaptions[] = {"Scale Width", "Scale Height", "Scale Left", "Scale Top"};
constexpr Place kTextPlaces[] = {
    {180, 3540, 945, 285}, {1260, 3540, 915, 285}, {2280, 3540, 1035, 285}, {3420, 3540, 945, 285}};

// The part of the window that the window system has just exposed. The region of an expose event
// is the only record of what was uncovered; Qt 6 keeps the accessor but marks it deprecated.
QRegion ExposedRegion(const QExposeEvent& event) {
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  return event.region();
  QT_WARNING_POP
}

}  // namespace

ScaleDemoWindow::ScaleDemoWindow(platform::Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), logic_(desktop) {
  platform::SetFixedWindowFlags(*this, true);
  setObjectName(QStringLiteral("ScaleDemo"));
  setWindowTitle(QStringLiteral("Plotframe"));
  QWidget* client = platform::MakeCyanClient(*this);
  platform::PlaceWindow(*this, 855, 2100, 4470, 3870);

  const QFont font = platform::UiFont(9.75);
  // The surface, the buttons and the labels are in the system's window colours (&H80000005 and
  // &H80000008), and follow them when the theme changes.

  sc0_ = new DrawingSurface(logic_, client);
  sc0_->setObjectName(QStringLiteral("SC0"));
  sc0_->setAccessibleName(QStringLiteral("描画面"));
  sc0_->setAccessibleDescription(QStringLiteral("The drawing surface: the curve over the picture"));
  platform::FollowRoles(
      *sc0_, {{QPalette::Window, QPalette::Base}, {QPalette::WindowText, QPalette::Text}});
  platform::ShowFocusFrame(*sc0_);
  platform::PlaceControl(*sc0_, 30, 30, 3765, 3015);

  for (int index = 0; index < 2; ++index) {
    QPushButton* button = platform::MakeButton(client, QString::fromUtf16(kButtonCaptions[index]));
    button->setObjectName(QStringLiteral("Command1_%1").arg(index));
    button->setFont(font);
    button->setAccessibleDescription(QString::fromLatin1(kButtonDescriptions[index]));
    platform::FollowRoles(
        *button, {{QPalette::Button, QPalette::Base}, {QPalette::ButtonText, QPalette::Text}});
    const Place& place = kButtonPlaces[index];
    platform::PlaceControl(*button, place.left, place.top, place.width, place.height);
    connect(button, &QPushButton::clicked, this, [this, index] { Command1Click(index); });
    command1_.at(index) = button;
  }

  for (int index = 0; index < 4; ++index) {
    auto* label = new QLabel(QString::fromLatin1(kLabelCaptions[index]), client);
    label->setObjectName(QStringLiteral("Label1_%1").arg(index));
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    platform::MakeOpaque(*label, QPalette::Base, QPalette::Text);
    const Place& labelPlace = kLabelPlaces[index];
    platform::PlaceControl(*label, labelPlace.left, labelPlace.top, labelPlace.width,
                           labelPlace.height);
    label1_.at(index) = label;

    auto* text = new QLineEdit(QStringLiteral("Text1"), client);
    text->setObjectName(QStringLiteral("Text1_%1").arg(index));
    text->setAccessibleName(label->text());
    label->setBuddy(text);
    text->setFont(font);
    const Place& textPlace = kTextPlaces[index];
    platform::PlaceControl(*text, textPlace.left, textPlace.top, textPlace.width, textPlace.height);
    // textChanged fires only on a real change, by typing or by setText.
    connect(text, &QLineEdit::textChanged, this,
            [this, index](const QString& value) { logic_.TextEdited(index, value); });
    text1_.at(index) = text;
  }

  logic_.onTextShown = [this](int index, const QString& value) {
    text1_.at(index)->setText(value);
  };
  logic_.onSurfaceChanged = [this](const QRegion& region) { sc0_->update(region); };

  QWidget* const order[] = {command1_[0], text1_[0],    text1_[1], text1_[2],
                            sc0_,         command1_[1], text1_[3]};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  command1_[0]->setFocus(Qt::OtherFocusReason);

  // The lines are drawn at the screen's resolution, so that they stay sharp at 150% and 200%.
  logic_.SetDevicePixelRatio(sc0_->devicePixelRatioF());
  logic_.Load();
}

void ScaleDemoWindow::Command1Click(int index) {
  if (index == 0) {
    logic_.EndProgram();
  } else if (index == 1) {
    logic_.Draw();
    TellDrawn();
  }
}

void ScaleDemoWindow::TellDrawn() {
  QStringList scale;
  for (int i = 0; i < 4; ++i) {
    scale << QStringLiteral("%1 %2").arg(label1_.at(i)->text(), logic_.Text(i));
  }
  const QString drawn =
      QStringLiteral("The drawing surface: the curve drawn over the picture, in ") +
      scale.join(QStringLiteral(", "));
  if (sc0_->accessibleDescription() != drawn) {
    sc0_->setAccessibleDescription(drawn);  // which tells of the change
  } else if (QAccessible::isActive()) {
    // Drawn again in the same system: the text stays, and the reader hears it once more.
    QAccessibleEvent changed(sc0_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
  }
}

ScaleDemoWindow::~ScaleDemoWindow() {
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  logic_.onTextShown = nullptr;
  logic_.onSurfaceChanged = nullptr;
}

void ScaleDemoWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!watchedWindow_ && windowHandle()) {
    watchedWindow_ = windowHandle();
    watchedWindow_->installEventFilter(this);
    connect(watchedWindow_, &QWindow::screenChanged, this,
            [this] { logic_.SetDevicePixelRatio(sc0_->devicePixelRatioF()); });
  }
}

void ScaleDemoWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // Restored from minimised: the surface comes back with its picture only.
  const auto* change = static_cast<QWindowStateChangeEvent*>(event);
  if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) {
    logic_.ForgetDrawing(QRegion(sc0_->rect()));
  }
}

bool ScaleDemoWindow::eventFilter(QObject* watched, QEvent* event) {
  // Qt keeps the window's contents in a backing store and uncovers them without repainting;
  // the surface keeps no lines, so what was uncovered loses them.
  if (watched == watchedWindow_ && event->type() == QEvent::Expose) {
    const QRegion exposed = ExposedRegion(*static_cast<QExposeEvent*>(event));
    logic_.ForgetDrawing(exposed.translated(-sc0_->mapTo(this, QPoint(0, 0))));
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace plotframe
