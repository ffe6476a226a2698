/*
 * Builds a small window around logic_ and keeps the two in step. What the user types goes into the
 * logic's texts through textEdited; a menu choice, INP or OUT calls the logic and then Refresh,
 * which copies the texts and the check mark back to the widgets. The constructor depends on its
 * order: menu and controls first, then Load, then Refresh, because Refresh follows the widget
 * pointers that the two build steps fill. END calls the logic and refreshes nothing.
 */
#include "portprobe/diodemo.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "platform/application.h"

namespace {

// Position and client size in twips, 15 to the pixel: a client area of 1770 by 1695 is 118 by 113
// pixels.
constexpr int kLeft = 855;
constexpr int kTop = 2370;
constexpr int kClientWidth = 1770;
constexpr int kClientHeight = 1695;
const QColor kBackground(128, 255, 255);

// Labels are opaque in the button face colour, as the platform draws them by default.
void MakeOpaque(QLabel& label) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
  label.setPalette(palette);
  // Without this a label leaves its background unpainted, and the palette colour set above would
  // not show.
  label.setAutoFillBackground(true);
}

// Enter on a focused button clicks it, as on the platform the programs were made for.
QPushButton* MakeButton(QWidget* parent, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  // Qt turns this on by itself only for buttons inside a QDialog, which this window is not.
  button->setAutoDefault(true);
  return button;
}

}  // namespace

DIODemo::DIODemo(Ports& ports, platform::Desktop& desktop, platform::TickClock& clock,
                 QWidget* parent)
    : QMainWindow(parent), logic_(ports, desktop, clock) {
  setObjectName(QStringLiteral("DIODemo"));
  setWindowTitle(QStringLiteral("PortProbe"));
  // CustomizeWindowHint switches off the default title bar hints, so each wanted one has to be
  // named here.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  BuildMenu();
  BuildControls();

  // The client area lies below the menu bar, which the platform adds to the window's height.
  const int menuTwips = menuBar()->sizeHint().height() * 15;
  // sizeHint is in pixels, hence the factor 15: a menu bar 20 pixels high adds 300 twips and makes
  // the height 1995.
  platform::PlaceWindow(*this, kLeft, kTop, kClientWidth, kClientHeight + menuTwips);

  logic_.Load();
  Refresh();
  command1_->setFocus();
}

void DIODemo::BuildMenu() {
  mnuSamp_ = menuBar()->addMenu(QStringLiteral("IOｱﾄﾞﾚｽ"));
  mnuSamp_->setObjectName(QStringLiteral("MnuSamp"));
  const std::array<QString, 4> captions = {QStringLiteral("0x1D0(98)"), QStringLiteral("0x2D0(98)"),
                                           QStringLiteral("0x40(98)"),
                                           QStringLiteral("0x378(DOS/V)")};
  for (int i = 0; i < static_cast<int>(captions.size()); ++i) {
    QAction* item = mnuSamp_->addAction(captions[static_cast<size_t>(i)]);
    item->setObjectName(QStringLiteral("IOAdr_%1").arg(i));
    item->setCheckable(true);
    // The index is captured by value, since the loop variable is gone by the time an item is
    // triggered.
    connect(item, &QAction::triggered, this, [this, i] {
      logic_.ChooseAddress(i);
      Refresh();
    });
    ioAdr_[static_cast<size_t>(i)] = item;
  }
}

void DIODemo::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, kBackground);
  client->setPalette(palette);
  client->setAutoFillBackground(true);
  setCentralWidget(client);

  const QFont font = platform::UiFont(9.75);
  for (size_t i = 0; i < text2_.size(); ++i) {
    text2_[i] = new QLineEdit(client);
    text2_[i]->setObjectName(QStringLiteral("Text2_%1").arg(i));
    // textEdited fires for the user's typing but not for setText, so texts that Refresh puts in do
    // not travel back to the logic.
    connect(text2_[i], &QLineEdit::textEdited, this,
            [this, i](const QString& text) { logic_.text2[i] = text; });
  }
  inp_ = MakeButton(client, QStringLiteral("INP"));
  inp_->setObjectName(QStringLiteral("SEL_2"));
  out_ = MakeButton(client, QStringLiteral("OUT"));
  out_->setObjectName(QStringLiteral("SEL_1"));
  label1_ = new QLabel(QStringLiteral("演算時間"), client);
  label1_->setObjectName(QStringLiteral("Label1_0"));
  MakeOpaque(*label1_);
  text1_ = new QLineEdit(client);
  text1_->setObjectName(QStringLiteral("Text1_0"));
  connect(text1_, &QLineEdit::textEdited, this,
          [this](const QString& text) { logic_.text1 = text; });
  command1_ = MakeButton(client, QStringLiteral("END"));
  command1_->setObjectName(QStringLiteral("Command1"));

  // The list's type is spelled out because the controls are pointers to different widget classes,
  // from which no common type can be deduced.
  for (QWidget* control : std::initializer_list<QWidget*>{text2_[0], inp_, text2_[1], out_, label1_,
                                                          text1_, command1_}) {
    control->setFont(font);
  }
  platform::PlaceControl(*text2_[0], 60, 60, 765, 285);
  platform::PlaceControl(*inp_, 990, 60, 645, 315);
  platform::PlaceControl(*text2_[1], 60, 450, 765, 285);
  platform::PlaceControl(*out_, 990, 450, 645, 315);
  platform::PlaceControl(*label1_, 90, 930, 825, 195);
  platform::PlaceControl(*text1_, 60, 1170, 1005, 285);
  platform::PlaceControl(*command1_, 1140, 1170, 555, 315);

  // Each call puts its second widget right after its first, so the pairs must form a chain in this
  // order; focus starts at END, the head of the chain.
  setTabOrder(command1_, text1_);
  setTabOrder(text1_, out_);
  setTabOrder(out_, text2_[0]);
  setTabOrder(text2_[0], text2_[1]);
  setTabOrder(text2_[1], inp_);

  connect(inp_, &QPushButton::clicked, this, [this] {
    logic_.Select(DioDemoLogic::kRead);
    Refresh();
  });
  connect(out_, &QPushButton::clicked, this, [this] {
    logic_.Select(DioDemoLogic::kWrite);
    Refresh();
  });
  connect(command1_, &QPushButton::clicked, this, [this] { logic_.End(); });
}

void DIODemo::Refresh() {
  // A box that already matches is left alone, since setText would move the cursor to the end and
  // drop the selection and the undo history.
  const auto show = [](QLineEdit* box, const QString& text) {
    if (box->text() != text) box->setText(text);
  };
  show(text2_[0], logic_.text2[0]);
  show(text2_[1], logic_.text2[1]);
  show(text1_, logic_.text1);
  for (size_t i = 0; i < ioAdr_.size(); ++i) {
    // Triggering a checkable item flips its own mark, so choosing the checked item again would
    // clear it. Setting every mark from CheckedItem restores it and clears the others.
    ioAdr_[i]->setChecked(static_cast<int>(i) == logic_.CheckedItem());
  }
}

std::function<void(const QString&)> PortNoticeAfterTheAction(platform::Desktop& desktop) {
  return PortNoticeAfterTheHandler(desktop);
}
