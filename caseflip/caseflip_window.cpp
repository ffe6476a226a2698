// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseflip/caseflip_window.h"

#include <QLineEdit>
#include <QPushButton>

#include "platform/application.h"
#include "platform/controls.h"

namespace caseflip {

namespace {

// The index is the button's slot in command1_ and the number Command1Click switches on, so it
// decides what a button does and the order of the rows does not.
struct ButtonPlace {
  int index;
  const char16_t* caption;
  const char* description;  // for screen readers, in English
  int left, top, width, height;
};

// The rows run left to right with a gap of 45 between buttons: the first ends at 90 + 945 = 1035
// and the next starts at 1080.
constexpr ButtonPlace kButtons[] = {
    {1, u"大 →小", "Converts the text to lower case", 90, 450, 945, 375},
    {2, u"小 → 大", "Converts the text to upper case", 1080, 450, 945, 375},
    {0, u"終了", "Ends the program", 2070, 450, 765, 375},
};

}  // namespace

CaseflipWindow::CaseflipWindow(platform::Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), logic_(desktop) {
  platform::SetFixedWindowFlags(*this);
  setObjectName(QStringLiteral("CASEFLIP"));
  setWindowTitle(QStringLiteral("文字の大小変換"));
  QWidget* client = platform::MakeCyanClient(*this);
  platform::PlaceWindow(*this, 1095, 1395, 2910, 960);

  const QFont font = platform::UiFont(9.75);
  text1_ = new QLineEdit(QStringLiteral("Text1"), client);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setAccessibleName(QStringLiteral("変換する文字列"));
  text1_->setAccessibleDescription(QStringLiteral("The text to convert"));
  text1_->setFont(font);
  platform::PlaceControl(*text1_, 60, 60, 2775, 315);

  for (const ButtonPlace& place : kButtons) {
    QPushButton* button = platform::MakeButton(client, QString::fromUtf16(place.caption));
    button->setObjectName(QStringLiteral("Command1_%1").arg(place.index));
    button->setFont(font);
    button->setAccessibleDescription(QString::fromLatin1(place.description));
    // The system's window colour (&H80000005) with its text colour, following a theme change.
    platform::FollowRoles(
        *button, {{QPalette::Button, QPalette::Base}, {QPalette::ButtonText, QPalette::Text}});
    platform::PlaceControl(*button, place.left, place.top, place.width, place.height);
    const int index = place.index;
    connect(button, &QPushButton::clicked, this, [this, index] { Command1Click(index); });
    // at() throws for an index outside 0 to 2, so another button needs a larger array as well as a
    // row above.
    command1_.at(index) = button;
  }

  // Tab follows the index and not the place on the window: the rightmost button, index 0, comes
  // straight after the text box.
  setTabOrder(text1_, command1_[0]);
  setTabOrder(command1_[0], command1_[1]);
  setTabOrder(command1_[1], command1_[2]);
  text1_->setFocus(Qt::OtherFocusReason);
}

// Indexes 1 and 2 replace the whole text, which in a QLineEdit also drops the selection and the
// undo history; index 0 leaves the text alone.
void CaseflipWindow::Command1Click(int index) {
  switch (index) {
    case 0:
      logic_.EndProgram();
      break;
    case 1:
      text1_->setText(logic_.ConvertToLower(text1_->text()));
      break;
    case 2:
      text1_->setText(logic_.ConvertToUpper(text1_->text()));
      break;
    default:
      break;
  }
}

}  // namespace caseflip
