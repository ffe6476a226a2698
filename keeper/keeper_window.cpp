// SPDX-License-Identifier: GPL-3.0-or-later
#include "keeper/keeper_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/window_fit.h"

namespace keeper {

namespace {

// Builds a fixed-size window with two labels, a text box and a button, and leaves the reading and
// saving of settings to its logic object. The constructor creates the controls first, then
// restores the stored values and applies them to the window. A click on the button hands the
// current position and the typed text back to the logic.
constexpr int kClientWidth = 1635;
constexpr int kClientHeight = 900;

}  // namespace

FrmKeeper::FrmKeeper(platform::Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), logic_(desktop) {
  setObjectName(QStringLiteral("FrmKeeper"));
  setWindowTitle(QStringLiteral("IniFile"));
  platform::SetFixedWindowFlags(*this);
  platform::MakeClient(*this);
  // Needs the central widget from MakeClient, and must precede the restored values, which are set
  // on the controls it creates.
  BuildControls();

  const FrmKeeperLogic::Restored restored = logic_.Restore();
  // Where the file says, even partly off the screen: the window comes back where its user left it.
  platform::PlaceWindow(*this, 0, 0, kClientWidth, kClientHeight, platform::OffScreen::kAsGiven);
  // Moves after PlaceWindow, whose 0, 0 would otherwise replace the restored corner. move() takes
  // the outer corner, as pos() gives it on END, so an unmoved window compares equal and keeps its
  // stored twips.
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
  // As children of the client widget, the controls are deleted along with it; the window's
  // pointers don't own them.
  QWidget* client = centralWidget();
  label1_ = new QLabel(QStringLiteral("Label1"), client);
  label1_->setObjectName(QStringLiteral("Label1"));
  // The text comes from the file as typed there; markup in it is shown, not rendered.
  label1_->setTextFormat(Qt::PlainText);
  label2_ = new QLabel(QStringLiteral("色"), client);
  label2_->setObjectName(QStringLiteral("Label2"));
  text1_ = new QLineEdit(QStringLiteral("Text1"), client);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setAccessibleName(label2_->text());
  text1_->setAccessibleDescription(QStringLiteral("The colour number, used from the next start"));
  label2_->setBuddy(text1_);
  end_ = platform::MakeButton(client, QStringLiteral("END"));
  end_->setObjectName(QStringLiteral("END"));
  end_->setAccessibleDescription(
      QStringLiteral("Saves the window's place, the colour and the text to Keeper.ini, then ends"));

  platform::MakeOpaque(*label1_);
  platform::MakeOpaque(*label2_);
  label1_->setFont(platform::UiFont(9.75));
  label2_->setFont(platform::UiFont(9.75));
  text1_->setFont(platform::UiFont(8.25));
  end_->setFont(platform::UiFont(8.25));
  platform::PlaceControl(*label1_, 90, 90, 1455, 225);
  platform::PlaceControl(*label2_, 60, 420, 225, 285);
  platform::PlaceControl(*text1_, 360, 390, 675, 330);
  platform::PlaceControl(*end_, 1080, 390, 465, 345);
  setTabOrder(text1_, end_);

  connect(end_, &QPushButton::clicked, this, &FrmKeeper::ENDClick);
}

// The result needs no handling here: when the colour is refused, the logic has already shown its
// message, and the window stays open with the typed text for another try.
void FrmKeeper::ENDClick() {
  // A window's pos() is its outer corner, frame included.
  logic_.SaveAndEnd(pos(), text1_->text());
}

}  // namespace keeper
