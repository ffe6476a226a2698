// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinceboot/sinceboot_window.h"

#include <QPushButton>

#include "platform/application.h"
#include "platform/controls.h"

namespace sinceboot {

namespace {

struct ButtonPlace {
  const char16_t* caption;
  const char* description;  // for screen readers, in English
  int left, top, width, height;
};

// The position in this table is the button's index everywhere: entry 0 reports and entry 1 ends
// the program in Command1Click. The loop bound below and the size of command1_ must change
// together with it. The figures are layout units, not pixels; the first button ends at 60 + 2715 =
// 2775, which leaves a gap of 45 before the second at 2820.
constexpr ButtonPlace kButtons[] = {
    {u"Windowsを起動してから何秒?", "Tells how many seconds have passed since the system started",
     60, 60, 2715, 345},
    {u"END", "Ends the program", 2820, 60, 495, 345},
};

}  // namespace

SincebootWindow::SincebootWindow(platform::Desktop& desktop, platform::TickClock& clock,
                                 QWidget* parent)
    : QMainWindow(parent), logic_(desktop, clock) {
  platform::SetFixedWindowFlags(*this);
  setObjectName(QStringLiteral("SINCEBOOT"));
  setWindowTitle(QStringLiteral("GetTickCount"));
  QWidget* client = platform::MakeCyanClient(*this);
  platform::PlaceWindow(*this, 1095, 1395, 3450, 450);

  const QFont font = platform::UiFont(9.75);
  for (int index = 0; index < 2; ++index) {
    const ButtonPlace& place = kButtons[index];
    QPushButton* button = platform::MakeButton(client, QString::fromUtf16(place.caption));
    button->setObjectName(QStringLiteral("Command1_%1").arg(index));
    button->setFont(font);
    button->setAccessibleDescription(QString::fromLatin1(place.description));
    platform::PlaceControl(*button, place.left, place.top, place.width, place.height);
    // The index is captured by value because the loop variable is gone when a click arrives.
    connect(button, &QPushButton::clicked, this, [this, index] { Command1Click(index); });
    command1_.at(index) = button;
  }
  // Being the default makes the button answer Return while it has the focus, so the message is one
  // key press away after start.
  command1_[0]->setDefault(true);
  setTabOrder(command1_[0], command1_[1]);
  command1_[0]->setFocus(Qt::OtherFocusReason);
}

void SincebootWindow::Command1Click(int index) {
  if (index == 0) {
    logic_.ReportSeconds();
  } else if (index == 1) {
    logic_.EndProgram();
  }
}

}  // namespace sinceboot
