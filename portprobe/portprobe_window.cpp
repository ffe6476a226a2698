// SPDX-License-Identifier: GPL-3.0-or-later
#include "portprobe/portprobe_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "platform/application.h"
#include "platform/controls.h"

namespace portprobe {

namespace {

// Twips, at 15 to the pixel: the window's left edge is at 57 pixels and its top at 158.
constexpr int kLeft = 855;
constexpr int kTop = 2370;
constexpr int kClientWidth = 1770;
constexpr int kClientHeight = 1695;
// The indices of the buttons in their array SEL.
constexpr int kOutIndex = 1;
// These numbers go into the buttons' object names, SEL_1 and SEL_2, and tell SELClick which button
// was pressed.
constexpr int kInpIndex = 2;

}  // namespace

// The logic gets this window as its DIODemoBoxes while no widget exists yet. That works because
// its constructor only stores the reference; the first SetText comes from Load, after
// BuildControls has made the boxes.
DIODemo::DIODemo(Ports& ports, platform::Desktop& desktop, platform::TickClock& clock,
                 QWidget* parent)
    : QMainWindow(parent), logic_(*this, ports, desktop, clock) {
  setObjectName(QStringLiteral("DIODemo"));
  setWindowTitle(QStringLiteral("PortProbe"));
  platform::SetFixedWindowFlags(*this, true);
  BuildMenu();
  BuildControls();

  // The client area lies below the menu bar, which the platform adds to the window's height.
  const int menuTwips = menuBar()->sizeHint().height() * 15;
  // The menu bar's hint is in pixels and is turned into twips before it is added: 22 pixels give
  // 330, so the height passed is 1695 + 330 = 2025.
  platform::PlaceWindow(*this, kLeft, kTop, kClientWidth, kClientHeight + menuTwips);

  // Load chooses address 0 in the logic but cannot reach the menu, so the mark has to be shown by
  // a call of its own.
  logic_.Load();
  ShowCheckedItem();
  command1_->setFocus();
}

void DIODemo::BuildMenu() {
  addressMenu_ = menuBar()->addMenu(QStringLiteral("IOｱﾄﾞﾚｽ"));
  addressMenu_->setObjectName(QStringLiteral("MnuSamp"));
  // The captions must stand in the order of DIODemoLogic::kAddresses: the position of an item is
  // the index handed to ChooseAddress, so a swap here would show one address and use another.
  const std::array<QString, 4> captions = {QStringLiteral("0x1D0(98)"), QStringLiteral("0x2D0(98)"),
                                           QStringLiteral("0x40(98)"),
                                           QStringLiteral("0x378(DOS/V)")};
  for (int i = 0; i < static_cast<int>(captions.size()); ++i) {
    QAction* item = addressMenu_->addAction(captions[static_cast<size_t>(i)]);
    item->setObjectName(QStringLiteral("IOAdr_%1").arg(i));
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, i] { IOAdrClick(i); });
    addressItems_[static_cast<size_t>(i)] = item;
  }
}

// Makes the widgets, places them in twips and binds the buttons. The text boxes need no signal
// connection, because the logic fetches their text through Text() when an action runs.
void DIODemo::BuildControls() {
  QWidget* client = platform::MakeCyanClient(*this);

  const QFont font = platform::UiFont(9.75);
  for (size_t i = 0; i < text2_.size(); ++i) {
    text2_[i] = new QLineEdit(client);
    text2_[i]->setObjectName(QStringLiteral("Text2_%1").arg(i));
    // No label names these boxes; the buttons beside them do.
    text2_[i]->setAccessibleName(i == 0 ? QStringLiteral("INP の値") : QStringLiteral("OUT の値"));
    text2_[i]->setAccessibleDescription(i == 0
                                            ? QStringLiteral("The last byte read, in hexadecimal")
                                            : QStringLiteral("The value to write"));
  }
  readButton_ = platform::MakeButton(client, QStringLiteral("INP"));
  readButton_->setObjectName(QStringLiteral("SEL_%1").arg(kInpIndex));
  readButton_->setAccessibleDescription(
      QStringLiteral("Reads the port 10000 times and shows the last byte"));
  writeButton_ = platform::MakeButton(client, QStringLiteral("OUT"));
  writeButton_->setObjectName(QStringLiteral("SEL_%1").arg(kOutIndex));
  writeButton_->setAccessibleDescription(
      QStringLiteral("Asks first, then writes the value to the port 10000 times"));
  label1_ = new QLabel(QStringLiteral("演算時間"), client);
  label1_->setObjectName(QStringLiteral("Label1_0"));
  platform::MakeOpaque(*label1_);
  // Load leaves this box alone, so "Text1" stays visible until the first INP or OUT.
  text1_ = new QLineEdit(QStringLiteral("Text1"), client);
  text1_->setObjectName(QStringLiteral("Text1_0"));
  text1_->setAccessibleName(label1_->text());
  text1_->setAccessibleDescription(QStringLiteral("The time of one access"));
  label1_->setBuddy(text1_);
  command1_ = platform::MakeButton(client, QStringLiteral("END"));
  command1_->setObjectName(QStringLiteral("Command1"));
  command1_->setAccessibleDescription(QStringLiteral("Ends the program"));

  // Naming the element type lets line edits, buttons and the label share one list as QWidget
  // pointers.
  for (QWidget* control : std::initializer_list<QWidget*>{
           text2_[0], readButton_, text2_[1], writeButton_, label1_, text1_, command1_}) {
    control->setFont(font);
  }
  platform::PlaceControl(*text2_[0], 60, 60, 765, 285);
  platform::PlaceControl(*readButton_, 990, 60, 645, 315);
  platform::PlaceControl(*text2_[1], 60, 450, 765, 285);
  platform::PlaceControl(*writeButton_, 990, 450, 645, 315);
  platform::PlaceControl(*label1_, 90, 930, 825, 195);
  platform::PlaceControl(*text1_, 60, 1170, 1005, 285);
  platform::PlaceControl(*command1_, 1140, 1170, 555, 315);

  // Every call starts from the widget the previous one ended with; breaking that chain would leave
  // some widget at its creation-order place in the tab sequence.
  setTabOrder(command1_, text1_);
  setTabOrder(text1_, writeButton_);
  setTabOrder(writeButton_, text2_[0]);
  setTabOrder(text2_[0], text2_[1]);
  setTabOrder(text2_[1], readButton_);

  connect(readButton_, &QPushButton::clicked, this, [this] { SELClick(kInpIndex); });
  connect(writeButton_, &QPushButton::clicked, this, [this] { SELClick(kOutIndex); });
  connect(command1_, &QPushButton::clicked, this, &DIODemo::Command1Click);
}

// The mark is shown anew even when the index is unchanged: Qt has already flipped the clicked
// item's check, so a second click on the chosen address would otherwise leave it bare.
void DIODemo::IOAdrClick(int index) {
  logic_.ChooseAddress(index);
  ShowCheckedItem();
}

// Nothing is copied back afterwards, since the logic writes its results straight into the boxes
// through SetText. An index other than the two buttons' does nothing.
void DIODemo::SELClick(int index) {
  if (index == kInpIndex) {
    logic_.ReadPort();
  } else if (index == kOutIndex) {
    logic_.WritePort();
  }
}

void DIODemo::Command1Click() {
  logic_.EndProgram();
}

void DIODemo::ShowCheckedItem() {
  // All items are set, not just the new one, because they are in no exclusive action group that
  // would clear the old mark. With CheckedItem at -1 none would be marked.
  for (size_t i = 0; i < addressItems_.size(); ++i) {
    addressItems_[i]->setChecked(static_cast<int>(i) == logic_.CheckedItem());
  }
}

// Maps the logic's names for the boxes to widgets; Text and SetText both go through it, so reading
// and writing a box cannot diverge. With no default label, a compiler can warn when a new Box
// value is not handled here.
QLineEdit* DIODemo::BoxWidget(DIODemoBoxes::Box box) const {
  switch (box) {
    case Box::kByteRead:
      return text2_[0];
    case Box::kValueToWrite:
      return text2_[1];
    case Box::kAccessTime:
      break;
  }
  // The access time box, and also the fallback that gives every path a return value.
  return text1_;
}

QString DIODemo::Text(DIODemoBoxes::Box box) const {
  return BoxWidget(box)->text();
}

void DIODemo::SetText(DIODemoBoxes::Box box, const QString& text) {
  BoxWidget(box)->setText(text);
}

}  // namespace portprobe
