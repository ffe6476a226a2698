// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampboard/lampboard_window.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>

#include "lampboard/board_accessible.h"
#include "lampboard/board_controls.h"
#include "platform/application.h"
#include "platform/controls.h"

namespace lampboard {

namespace {

// Client area in twips.
constexpr int kClientWidth = 6600;
// At 15 twips to the pixel, the ratio the constructor uses for the menu bar, the client area is
// 440 by 252.
constexpr int kClientHeight = 3780;
const QColor kInk(0, 64, 72);

constexpr char kReadoutStyle[] =
    "QLabel { background: rgb(38, 44, 52); color: rgb(255, 208, 32);"
    " border: 1px solid rgb(20, 24, 30); border-radius: 6px; }";
// Only the background and text colours differ from kReadoutStyle; the border stays the same, so
// ShowPort can swap the two without changing the frame.
constexpr char kReadoutOffStyle[] =
    "QLabel { background: rgb(70, 74, 78); color: rgb(140, 140, 140);"
    " border: 1px solid rgb(20, 24, 30); border-radius: 6px; }";

// The ink goes in through the palette rather than a style sheet, which lets ShowPort recolour a
// label later by changing WindowText alone. The parent owns the label.
QLabel* MakeLabel(QWidget* parent, const QString& text, double points, bool bold) {
  auto* label = new QLabel(text, parent);
  QFont font = platform::UiFont(points);
  font.setBold(bold);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, kInk);
  label->setPalette(palette);
  return label;
}

// The readout starts empty and in the plugged style; ShowPort picks the style that fits the board,
// and ShowData or ShowStatus fills in the byte.
QLabel* MakeReadout(QWidget* parent) {
  auto* label = new ByteReadout(parent);
  QFont font = platform::UiFont(20);
  font.setBold(true);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(kReadoutStyle);
  return label;
}

}  // namespace

// The window keeps a reference to the board, which must outlive it because the destructor still
// uses it. Menus, controls and timers must all exist before ShowPort and Refresh run, since those
// two write to them without checking for null.
BoardWindow::BoardWindow(LampBoard& board, platform::Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), board_(board), desktop_(desktop) {
  InstallBoardAccessibility();
  setWindowTitle(QStringLiteral("LAMPBOARD"));
  platform::SetFixedWindowFlags(*this);
  setFont(platform::UiFont(9.75));
  BuildMenus();
  BuildControls();

  // Precise timers: a coarse one may fire 5% late, which the idle poll cannot spare.
  pollTimer_ = new QTimer(this);
  pollTimer_->setTimerType(Qt::PreciseTimer);
  // The timer is only set up here and does not run until Start; Refresh adjusts the interval from
  // then on.
  pollTimer_->setInterval(kBusyPollMs);
  connect(pollTimer_, &QTimer::timeout, this, &BoardWindow::Refresh);
  holdTimer_ = new QTimer(this);
  holdTimer_->setTimerType(Qt::PreciseTimer);
  // One single-shot timer serves all eight bits: it is set for the earliest one due, and LetGoDue
  // sets it again while others wait.
  holdTimer_->setSingleShot(true);
  connect(holdTimer_, &QTimer::timeout, this, &BoardWindow::LetGoDue);

  // The board's own area is kClientWidth by kClientHeight; the menu bar adds its height to it.
  const int menuTwips = menuBar()->sizeHint().height() * 15;
  // PlaceWindow takes twips, so the menu bar's pixel height was converted at 15 twips each: a bar
  // 22 pixels high adds 330.
  platform::PlaceWindow(*this, 4200, 1680, kClientWidth, kClientHeight + menuTwips);
  ShowPort();
  // The first Poll of a plugged board reports both bytes as changed, so this call fills the lamps,
  // switches and readouts. Unplugged, it reports nothing and the dashes from ShowPort stay.
  Refresh();
}

// The space is shared, so a bit still held, latched ones included, would stay set for its other
// users after the window is gone.
BoardWindow::~BoardWindow() {
  board_.ReleaseAll();
}

void BoardWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
  QAction* exit = file->addAction(QStringLiteral("終了(&X)"));
  connect(exit, &QAction::triggered, this, &QWidget::close);

  QMenu* addressMenu = menuBar()->addMenu(QStringLiteral("ｱﾄﾞﾚｽ(&A)"));
  addressMenu->setObjectName(QStringLiteral("mnuAdr"));
  for (size_t i = 0; i < kPrinterPorts.size(); ++i) {
    // The address is a local of the loop body, captured by value below, so each menu item keeps
    // its own.
    const auto address = static_cast<uint16_t>(kPrinterPorts[i].address);
    QAction* item = addressMenu->addAction(AddressCaption(address));
    item->setObjectName(QStringLiteral("mnuAdritem"));
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, address] { ChooseAddress(address); });
    // addressItems_ runs parallel to kPrinterPorts: ShowPort and AddressItem use the same index
    // for both.
    addressItems_[i] = item;
  }

  QMenu* switchMenu = menuBar()->addMenu(QStringLiteral("ｽｲｯﾁ(&S)"));
  momentaryItem_ = switchMenu->addAction(QStringLiteral("押している間だけ(&M)"));
  latchItem_ = switchMenu->addAction(QStringLiteral("押すたびに切替(&L)"));
  // Qt flips a checkable item before it emits triggered, so choosing the item already checked
  // would uncheck it; ShowMode puts the mark back. setChecked does not emit triggered, so that
  // does not lead back into ChooseMode.
  for (QAction* item : {momentaryItem_, latchItem_}) item->setCheckable(true);
  connect(momentaryItem_, &QAction::triggered, this,
          [this] { ChooseMode(SwitchMode::kMomentary); });
  connect(latchItem_, &QAction::triggered, this, [this] { ChooseMode(SwitchMode::kLatch); });
  // Only the mode marks are set here; the address marks wait for ShowPort, which also needs the
  // controls.
  ShowMode();
}

void BoardWindow::BuildControls() {
  client_ = platform::MakeCyanClient(*this, kInk);

  dataHeading_ = MakeLabel(client_, {}, 9.75, true);
  platform::PlaceControl(*dataHeading_, 180, 90, 4800, 270);

  lamps_ = new LampRow(client_);
  platform::PlaceControl(*lamps_, 180, 390, 4980, 1080);

  dataByteLabel_ = MakeReadout(client_);
  platform::PlaceControl(*dataByteLabel_, 5310, 390, 1110, 1080);

  auto* rule = new QFrame(client_);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  // The rule lies on the fixed cyan, so it keeps the classic grey and white edge of a sunken line
  // whatever the theme's shades.
  QPalette edge = rule->palette();
  edge.setColor(QPalette::Dark, QColor(128, 128, 128));
  edge.setColor(QPalette::Mid, QColor(128, 128, 128));
  edge.setColor(QPalette::Light, QColor(255, 255, 255));
  rule->setPalette(edge);
  platform::PlaceControl(*rule, 180, 1605, 6240, 30);

  statusHeading_ = MakeLabel(client_, {}, 9.75, true);
  platform::PlaceControl(*statusHeading_, 180, 1710, 4800, 270);

  // The switches lie in a row of their own, which paints nothing: the cyan shows through.
  constexpr int kRowLeft = 180;
  constexpr int kRowTop = 2010;
  statusRow_ = new SwitchRow(client_);
  platform::PlaceControl(*statusRow_, kRowLeft, kRowTop, 4890, 1440);

  startSwitch_ = new SwitchButton(SwitchButton::Kind::kStart, statusRow_);
  startSwitch_->setText(QStringLiteral("start"));
  // Children are placed relative to the row, so client positions have the row's origin taken off:
  // 180, 2010 becomes 0, 0.
  platform::PlaceControl(*startSwitch_, 180 - kRowLeft, 2010 - kRowTop, 1440, 1440);
  startSwitch_->setAccessibleName(QStringLiteral("start"));
  // Pressed and released are used rather than clicked because a momentary switch needs both ends
  // of the press. The start bit is looked up at each signal, so a change of port needs no new
  // connection.
  connect(startSwitch_, &QAbstractButton::pressed, this,
          [this] { PressSwitch(board_.StartBit()); });
  connect(startSwitch_, &QAbstractButton::released, this,
          [this] { ReleaseSwitch(board_.StartBit()); });

  startBitLabel_ = MakeLabel(client_, {}, 8, false);
  startBitLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  platform::PlaceControl(*startBitLabel_, 180, 3450, 1440, 240);

  // Slides are 420 wide at steps of 465, which leaves gaps of 45. The first starts at 1680 in the
  // row; the seventh starts at 4470 and ends at 4890, exactly the row's width.
  for (size_t i = 0; i < slides_.size(); ++i) {
    auto* slide = new SwitchButton(SwitchButton::Kind::kSlide, statusRow_);
    platform::PlaceControl(*slide, 1860 - kRowLeft + static_cast<int>(i) * 465, 2190 - kRowTop, 420,
                           930);
    // The slide's index is captured, not its bit, because the bit behind a slide depends on the
    // watched port.
    connect(slide, &QAbstractButton::pressed, this, [this, i] { PressSwitch(SlideBit(i)); });
    connect(slide, &QAbstractButton::released, this, [this, i] { ReleaseSwitch(SlideBit(i)); });
    slides_[i] = slide;
  }

  statusByteLabel_ = MakeReadout(client_);
  platform::PlaceControl(*statusByteLabel_, 5310, 2190, 1110, 930);
  // Each readout labels its row, so that a screen reader reads the byte with the row.
  dataByteLabel_->setBuddy(lamps_);
  statusByteLabel_->setBuddy(statusRow_);

  spaceLabel_ = MakeLabel(client_, {}, 8, false);
  spaceLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  platform::PlaceControl(*spaceLabel_, 1860, 3300, 4560, 360);

  setTabOrder(startSwitch_, slides_[0]);
  startSwitch_->setFocus();
}

// The reverse of SlideBit, with the start switch added. With start bit 3 the slides stand for 0,
// 1, 2, 4, 5, 6 and 7, so bit 4 gives slides_[3]. A bit that no switch stands for gives null.
SwitchButton* BoardWindow::Switch(int bit) const {
  if (bit == board_.StartBit()) return startSwitch_;
  const auto others = OtherBitsOf(board_.Address());
  for (size_t i = 0; i < others.size(); ++i) {
    if (others[i] == bit) return slides_[i];
  }
  return nullptr;
}

// The index must be below 7, the size of the array; it is not checked.
int BoardWindow::SlideBit(size_t index) const {
  return OtherBitsOf(board_.Address())[index];
}

// Null for an address that is not in kPrinterPorts.
QAction* BoardWindow::AddressItem(uint16_t address) const {
  for (size_t i = 0; i < kPrinterPorts.size(); ++i) {
    if (kPrinterPorts[i].address == address) return addressItems_[i];
  }
  return nullptr;
}

QAction* BoardWindow::ModeItem(SwitchMode mode) const {
  return mode == SwitchMode::kLatch ? latchItem_ : momentaryItem_;
}

// To be called once the window is built. An unplugged board gets a message instead of the poll
// timer; its switches were already disabled by ShowPort.
void BoardWindow::Start() {
  if (!board_.Plugged()) {
    desktop_.Inform(QStringLiteral("I/O空間を開けませんでした。ランプとスイッチは未接続です。\n") +
                        board_.UnpluggedReason(),
                    platform::Desktop::Icon::kExclamation);
    return;
  }
  pollTimer_->start();
}

// Refreshing at once shows the new bit without waiting for the next poll, which on an idle board
// can be 52 ms away. The change it sees also brings the poll back to the busy pace.
void BoardWindow::PressSwitch(int bit) {
  board_.Press(bit);
  Refresh();
}

// Release clears the bit only if its minimum hold is over and does not say how long is left, so
// LetGoDue asks again. After a press of 40 ms the timer is set for the remaining 110.
void BoardWindow::ReleaseSwitch(int bit) {
  board_.Release(bit);
  LetGoDue();
}

void BoardWindow::LetGoDue() {
  const int next = board_.LetGoDue();
  // The wait is for the nearest bit still due, and start replaces any wait already running; -1
  // means that none is left.
  if (next >= 0) {
    holdTimer_->start(next);
  } else {
    holdTimer_->stop();
  }
  Refresh();
}

// The board lets go of its bits on the old port before it switches, so a hold timer still running
// finds nothing waiting. The message about a failed save comes last, when the window already shows
// the new port.
void BoardWindow::ChooseAddress(uint16_t address) {
  board_.ChooseAddress(address);
  ShowPort();
  Refresh();
  TellSaveFailure();
}

// Leaving latch mode clears the latched bits, and Refresh shows them going off.
void BoardWindow::ChooseMode(SwitchMode mode) {
  board_.SetMode(mode);
  ShowMode();
  Refresh();
  TellSaveFailure();
}

// A choice that is not kept would quietly come undone at the next start: the user hears of it,
// once.
void BoardWindow::TellSaveFailure() {
  // Taking the text empties it in the board and keeps later failures quiet, so it must be shown
  // here or it is lost.
  const QString why = board_.TakeSaveFailure();
  if (why.isEmpty()) return;
  std::fprintf(stderr, "lampboard: %s\n", why.toLocal8Bit().constData());
  desktop_.Inform(QStringLiteral("設定を保存できませんでした。\n") + why,
                  platform::Desktop::Icon::kExclamation);
}

// Check marks as in lampmeter's address menu: one item checked, set by the window itself.
void BoardWindow::ShowMode() {
  momentaryItem_->setChecked(board_.Mode() == SwitchMode::kMomentary);
  latchItem_->setChecked(board_.Mode() == SwitchMode::kLatch);
}

// Sets whatever depends on the port or on being plugged in, but not the bytes: after a change of
// port, Refresh must follow to show what the new one holds.
void BoardWindow::ShowPort() {
  const uint16_t address = board_.Address();
  for (size_t i = 0; i < kPrinterPorts.size(); ++i) {
    addressItems_[i]->setChecked(kPrinterPorts[i].address == address);
  }
  dataHeading_->setText(QStringLiteral("DATA  %1").arg(AddressCaption(address)));
  lamps_->setAccessibleName(QStringLiteral("DATA %1").arg(AddressCaption(address)));
  startBitLabel_->setText(QStringLiteral("bit %1").arg(board_.StartBit()));
  const QString statusPort = QString::number(board_.StatusPort(), 16).toUpper();
  startSwitch_->setToolTip(QStringLiteral("%1H bit %2").arg(statusPort).arg(board_.StartBit()));
  statusHeading_->setText(QStringLiteral("STATUS  %1H").arg(statusPort));
  statusRow_->setAccessibleName(QStringLiteral("STATUS %1H").arg(statusPort));

  // The small switches stand for the other bits in bit order.
  const auto others = OtherBitsOf(address);
  for (size_t i = 0; i < others.size(); ++i) {
    SwitchButton* slide = slides_[i];
    const int bit = others[i];
    // A slide may stand for another bit after a change of port, and the board has already let go
    // of the old one. setDown raises the slide without emitting released, so no second release
    // reaches the board.
    slide->setDown(false);
    slide->setText(QString::number(bit));
    slide->setAccessibleName(QStringLiteral("bit %1").arg(bit));
    slide->setToolTip(QStringLiteral("%1H bit %2").arg(statusPort).arg(bit));
  }

  const bool plugged = board_.Plugged();
  lamps_->SetPlugged(plugged);
  startSwitch_->setEnabled(plugged);
  for (SwitchButton* slide : slides_) slide->setEnabled(plugged);
  dataByteLabel_->setStyleSheet(plugged ? kReadoutStyle : kReadoutOffStyle);
  statusByteLabel_->setStyleSheet(plugged ? kReadoutStyle : kReadoutOffStyle);
  if (plugged) {
    spaceLabel_->setText(QStringLiteral("I/O  ") + board_.Where());
    spaceLabel_->setToolTip(board_.Where());
  } else {
    spaceLabel_->setText(QStringLiteral("未接続"));
    spaceLabel_->setToolTip(board_.UnpluggedReason());
    // The red is not undone in the other branch: the board is given its space, or none, when it is
    // constructed.
    QPalette palette = spaceLabel_->palette();
    palette.setColor(QPalette::WindowText, QColor(190, 0, 0));
    spaceLabel_->setPalette(palette);
    // The dashes last because Poll reports no changes without a space, so ShowData and ShowStatus
    // are not called from Refresh.
    dataByteLabel_->setText(QStringLiteral("--"));
    statusByteLabel_->setText(QStringLiteral("--"));
  }
}

// Runs on each poll and after each action of the user. Poll must come first: it stores the bytes
// that ShowData and ShowStatus then draw, and its result decides the next interval.
void BoardWindow::Refresh() {
  const LampBoard::Changes changes = board_.Poll();
  if (changes.data) ShowData();
  if (changes.status) ShowStatus();
  // setInterval restarts a running timer: only when the pace changes, so the poll keeps its beat.
  const int interval = board_.PollIntervalMs();
  if (pollTimer_->interval() != interval) pollTimer_->setInterval(interval);
}

void BoardWindow::ShowData() {
  lamps_->SetByte(board_.DataByte());
  dataByteLabel_->setText(ByteText(board_.DataByte()));
}

// The switches follow the byte read from the port, not the user's presses, so bits set by another
// program show as well.
void BoardWindow::ShowStatus() {
  startSwitch_->SetOn(board_.SwitchOn(board_.StartBit()));
  // SlideBit skips the start bit: with start bit 3, slide 2 shows bit 2 and slide 3 shows bit 4.
  for (size_t i = 0; i < slides_.size(); ++i) slides_[i]->SetOn(board_.SwitchOn(SlideBit(i)));
  statusRow_->SetByte(board_.StatusByte());
  statusByteLabel_->setText(ByteText(board_.StatusByte()));
}

}  // namespace lampboard
