#include "keeper/keeper_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/application.h"

namespace {

constexpr int kClientWidth = 1635;
constexpr int kClientHeight = 900;

// Labels are opaque in the button face colour, as the platform draws them by default, so they stay
// readable on any background colour.
void MakeOpaque(QLabel& label) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
  palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ButtonText));
  label.setPalette(palette);
  label.setAutoFillBackground(true);
}

}  // namespace

FrmKeeper::FrmKeeper(platform::Desktop& desktop, QWidget* parent)
    : QWidget(parent), logic_(desktop) {
  setObjectName(QStringLiteral("FrmKeeper"));
  setWindowTitle(QStringLiteral("IniFile"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  BuildControls();

  const FrmKeeperLogic::Restored restored = logic_.Restore();
  platform::PlaceWindow(*this, 0, 0, kClientWidth, kClientHeight);
  // Where the file says, partly off the screen or not: no edge is moved to fit.
  move(restored.outerPx);
  label1_->setText(restored.label1);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, platform::ColorFromValue(restored.background));
  setPalette(palette);
  setAutoFillBackground(true);
  text1_->setText(restored.text1);
  text1_->setFocus();
}

void FrmKeeper::BuildControls() {
  label1_ = new QLabel(QStringLiteral("Label1"), this);
  label1_->setObjectName(QStringLiteral("Label1"));
  // The text comes from the file as typed there; markup in it is shown, not rendered.
  label1_->setTextFormat(Qt::PlainText);
  label2_ = new QLabel(QStringLiteral("色"), this);
  label2_->setObjectName(QStringLiteral("Label2"));
  text1_ = new QLineEdit(QStringLiteral("Text1"), this);
  text1_->setObjectName(QStringLiteral("Text1"));
  end_ = new QPushButton(QStringLiteral("END"), this);
  end_->setObjectName(QStringLiteral("END"));
  // Enter on the focused button clicks it, as on the platform the program was made for.
  end_->setAutoDefault(true);

  MakeOpaque(*label1_);
  MakeOpaque(*label2_);
  label1_->setFont(platform::UiFont(9.75));
  label2_->setFont(platform::UiFont(9.75));
  text1_->setFont(platform::UiFont(8.25));
  end_->setFont(platform::UiFont(8.25));
  platform::PlaceControl(*label1_, 90, 90, 1455, 225);
  platform::PlaceControl(*label2_, 60, 420, 225, 285);
  platform::PlaceControl(*text1_, 360, 390, 675, 330);
  platform::PlaceControl(*end_, 1080, 390, 465, 345);
  setTabOrder(text1_, end_);

  connect(end_, &QPushButton::clicked, this, &FrmKeeper::OnEnd);
}

void FrmKeeper::OnEnd() {
  // A window's pos() is its outer corner, frame included.
  logic_.SaveAndEnd(pos(), text1_->text());
}
