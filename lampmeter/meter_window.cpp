// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/meter_window.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

#include "lampmeter/dial_widget.h"
#include "lampmeter/open_save_window.h"
#include "lampmeter/read_item.h"
#include "platform/application.h"
#include "platform/controls.h"

namespace lampmeter {
namespace {

// In twips, like the coordinates given to PlaceControl: at 15 twips a pixel the client area is 168
// x 190 pixels. The controls reach 2475 across and 2775 down, so a smaller value soon cuts off the
// END button.
constexpr int kClientWidth = 2520;
constexpr int kClientHeight = 2850;

// Qt's scroll bars invert their keys for vertical use, so on a horizontal one the Right arrow
// would lower the value. Keys as on a plain horizontal scroll bar: Left, Up and Page Up lower it,
// Right, Down and Page Down raise it, Home and End go to the ends.
class HorizontalScrollBar final : public QScrollBar {
 public:
  explicit HorizontalScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

 protected:
  // Each handled key becomes a slider action, which moves by the bar's own step and stops at its
  // range: on the Speed bar Right goes from 64 to 66, and from 255 to 256.
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up:
        triggerAction(SliderSingleStepSub);
        break;
      case Qt::Key_Right:
      case Qt::Key_Down:
        triggerAction(SliderSingleStepAdd);
        break;
      case Qt::Key_PageUp:
        triggerAction(SliderPageStepSub);
        break;
      case Qt::Key_PageDown:
        triggerAction(SliderPageStepAdd);
        break;
      case Qt::Key_Home:
        triggerAction(SliderToMinimum);
        break;
      case Qt::Key_End:
        triggerAction(SliderToMaximum);
        break;
      // Returns before accept(), so the base class decides whether the key is used or passed on to
      // the parent.
      default:
        QScrollBar::keyPressEvent(event);
        return;
    }
    event->accept();
  }
};

// The parent owns the bar. small is the step of an arrow key and large that of a page key. Without
// the strong focus policy the bar would take no keyboard focus and its key handling would never
// run.
QScrollBar* MakeScroll(QWidget* parent, const char* name, int minimum, int maximum, int small,
                       int large) {
  auto* bar = new HorizontalScrollBar(parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setRange(minimum, maximum);
  bar->setSingleStep(small);
  bar->setPageStep(large);
  bar->setFocusPolicy(Qt::StrongFocus);
  return bar;
}

}  // namespace

// The engine receives this window as its MeterControls before the bars exist; that works because
// its constructor only stores the references, and the bars are first read by a start action.
MeterWindow::MeterWindow(Ports& ports, platform::Desktop& desktop, platform::KeyboardInfo& keyboard,
                         QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      desktop_(desktop),
      ports_(ports),
      surface_(platform::ColorFromValue(0x80000005u)),
      engine_(*this, surface_, timer1Switch_, ports_, desktop_),
      selection_(engine_, timer2Switch_, ports_, desktop_, keyboard) {
  setObjectName(QStringLiteral("METER"));
  // This title does not end in "wav", so a start before a file is chosen takes the engine's branch
  // that reports it and ends the program.
  setWindowTitle(QStringLiteral("LAMPMETER"));
  // 50 ticks a second: at a Speed of 64 the playback consumes 3200 samples a second. A coarse
  // timer could drift by some percent, and the playback's pace with it.
  timer1_.setInterval(20);
  timer1_.setTimerType(Qt::PreciseTimer);
  timer2_.setInterval(100);
  timer2_.setTimerType(Qt::PreciseTimer);
  // A handler that ended the program leaves the timers running; their next event stops them.
  connect(&timer1_, &QTimer::timeout, this, [this] {
    if (Ended()) return StopTimers();
    engine_.PlaybackTick();
    // Comes after the tick because the dial asks the engine for the level that this tick has just
    // set.
    vu_->LevelChanged();
  });
  connect(&timer2_, &QTimer::timeout, this, [this] {
    if (Ended()) return StopTimers();
    selection_.TriggerPoll();
  });
  // The order matters: Load sets the bars that Build creates, and measures the menu bar that
  // BuildMenus fills.
  Build();
  BuildMenus();
  Load();
}

MeterWindow::~MeterWindow() {
  StopTimers();
}

// Creates the controls and connects the buttons; the start values are left to Load. Everything is
// parented to the client widget, which deletes it.
void MeterWindow::Build() {
  QWidget* client = platform::MakeCyanClient(*this);

  vu_ = new DialWidget(surface_, client);
  vu_->setObjectName(QStringLiteral("VU"));
  // A picture box takes the focus in the tab order, though it shows none.
  vu_->setFocusPolicy(Qt::TabFocus);
  vu_->setAccessibleName(QStringLiteral("VU"));
  vu_->setAccessibleDescription(
      QStringLiteral("Level meter: the needle shows the loudness of the sound being played, "
                     "from 0 to 100 percent of full scale"));
  vu_->SetLevelSource([this] { return engine_.ShownLevel(); });
  // 2415 x 1545 twips are 161 x 103 pixels; less the two-pixel frame on each side that leaves 157
  // x 99, the default size of the surface. The two sizes must change together.
  platform::PlaceControl(*vu_, 60, 60, 2415, 1545);

  const QFont font = platform::UiFont(9.75);
  // The index serves both as the key in label1_ and in the object name, so index 0 gives
  // "Label1(0)".
  const auto makeLabel = [&](int index, const QString& caption, int l, int t, int w, int h) {
    auto* label = new QLabel(caption, client);
    label->setObjectName(QStringLiteral("Label1(%1)").arg(index));
    label->setFont(font);
    // In the system's window colours (&H80000005, &H80000008), following a theme change.
    platform::MakeOpaque(*label, QPalette::Base, QPalette::Text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    platform::PlaceControl(*label, l, t, w, h);
    label1_[index] = label;
  };
  makeLabel(0, QStringLiteral(" Volume"), 60, 1800, 765, 255);
  makeLabel(1, QStringLiteral(" Speed"), 30, 2100, 795, 255);

  volumeScroll_ = MakeScroll(client, "VolumeScroll", 1, 10, 1, 2);
  // Each bar is named after the label beside it.
  volumeScroll_->setAccessibleName(label1_[0]->text().trimmed());
  platform::PlaceControl(*volumeScroll_, 900, 1830, 1545, 195);
  // The minimum of 1 matters to the engine, which divides by the speed and stops the playback at
  // once when it is below 1.
  speedScroll_ = MakeScroll(client, "SpeedScroll", 1, 256, 2, 4);
  speedScroll_->setAccessibleName(label1_[1]->text().trimmed());
  platform::PlaceControl(*speedScroll_, 900, 2130, 1545, 195);
  // Neither the dial nor a scroll bar shows the focus itself.
  for (QWidget* control : {static_cast<QWidget*>(vu_), static_cast<QWidget*>(volumeScroll_),
                           static_cast<QWidget*>(speedScroll_)}) {
    platform::ShowFocusFrame(*control);
  }

  start_ = new QPushButton(QStringLiteral("start"), client);
  start_->setObjectName(QStringLiteral("Start"));
  start_->setFont(font);
  start_->setAccessibleDescription(
      QStringLiteral("Plays the chosen file's loudness on the dial and the lamps"));
  // Enter on the focused button clicks it, as Space does.
  start_->setAutoDefault(true);
  platform::PlaceControl(*start_, 1020, 2460, 765, 315);
  end0_ = new QPushButton(QStringLiteral("END"), client);
  end0_->setObjectName(QStringLiteral("END0"));
  end0_->setFont(font);
  end0_->setAccessibleDescription(QStringLiteral("Ends the program"));
  end0_->setAutoDefault(true);
  platform::PlaceControl(*end0_, 1920, 2460, 555, 315);

  // Each call puts its second widget right after its first, so the calls form a chain and must
  // stay in this order: END, start, dial, Volume, Speed.
  QWidget::setTabOrder(end0_, start_);
  QWidget::setTabOrder(start_, vu_);
  QWidget::setTabOrder(vu_, volumeScroll_);
  QWidget::setTabOrder(volumeScroll_, speedScroll_);

  connect(start_, &QPushButton::clicked, this, [this] {
    if (!Ended()) engine_.StartAction();
  });
  // Goes through close(), so that the button and the title bar's close button both end in
  // closeEvent.
  connect(end0_, &QPushButton::clicked, this, [this] { close(); });
}

// The keys of fileItems_ are the item indexes and have a gap at 3; the separator holds 4.
void MeterWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
  file->setObjectName(QStringLiteral("MNUITEM"));
  fileItems_[1] = file->addAction(QStringLiteral("読込(&R)"), this, [this] { ReadItem(); });
  fileItems_[2] = file->addAction(QStringLiteral("保存(&S)"));
  fileItems_[2]->setEnabled(false);
  fileItems_[4] = file->addSeparator();
  fileItems_[5] = file->addAction(QStringLiteral("終了(&X)"), this, [this] { ExitItem(); });

  QMenu* address = menuBar()->addMenu(QStringLiteral("ｱﾄﾞﾚｽ(&A)"));
  address->setObjectName(QStringLiteral("mnuAdr"));
  for (const AddressItem& item : kAddressItems) {
    const int index = item.index;
    QAction* action = address->addAction(QString::fromUtf16(item.caption), this,
                                         [this, index] { AddressItemClicked(index); });
    action->setCheckable(true);
    addressItems_[index] = action;
  }
  // The first check marks come from the selection too, not from a default kept here.
  MirrorChecks();
}

void MeterWindow::Load() {
  // With a Volume of 5 the needle reaches full scale at a mean deviation of 51, since 5 x 51 =
  // 255.
  speedScroll_->setValue(64);
  volumeScroll_->setValue(5);
  selection_.FillAddressTable();
  // Fills the lamp patterns, which must happen before a tick writes one to the port, and draws the
  // rest needle.
  engine_.WindowLoadSetup();

  // The menu bar sits above the client area, outside the size the window is given.
  platform::PlaceWindow(*this, 1110, 1680, kClientWidth, kClientHeight);
  setFixedSize(platform::Px(kClientWidth),
               platform::Px(kClientHeight) + menuBar()->sizeHint().height());
  end0_->setFocus(Qt::OtherFocusReason);
}

// Read by the engine only in a start action, so moving a bar during playback takes effect at the
// next start.
int MeterWindow::SpeedValue() const {
  return speedScroll_->value();
}
int MeterWindow::VolumeValue() const {
  return volumeScroll_->value();
}

// Null for an index without an item, such as 3.
QAction* MeterWindow::FileItem(int index) const {
  const auto it = fileItems_.find(index);
  return it == fileItems_.end() ? nullptr : it->second;
}

QAction* MeterWindow::AddressAction(int index) const {
  const auto it = addressItems_.find(index);
  return it == addressItems_.end() ? nullptr : it->second;
}

// setChecked does not emit triggered, so this cannot call AddressItemClicked again.
void MeterWindow::MirrorChecks() {
  for (const auto& [index, action] : addressItems_) action->setChecked(selection_.IsChecked(index));
}

void MeterWindow::AddressItemClicked(int index) {
  if (Ended()) return;
  selection_.AddressItemChosen(index);
  // The menu toggles a check on its own; the selection says which item really carries it.
  if (!Ended()) MirrorChecks();
}

void MeterWindow::ReadItem() {
  RunReadItem({
      .showChooserModally =
          [this](const std::function<void(ChooserPreparation&)>& prepare) {
            OpenSaveWindow chooser(desktop_, this);
            prepare(chooser);
            // Set only while exec() runs its own event loop, so that EndNow can dismiss the
            // chooser from a handler running inside it. It is cleared before the local chooser is
            // destroyed, or it would dangle.
            chooser_ = &chooser;
            chooser.exec();
            chooser_ = nullptr;
          },
      .ending = [this] { return Ended(); },
      .setCaption = [this](const QString& caption) { setWindowTitle(caption); },
      .loadWave = [this] { engine_.LoadWave(); },
  });
}

void MeterWindow::ExitItem() {
  EndNow();
}

// The timers stop first, so no further tick or poll starts; rejecting an open chooser then lets
// its exec() return before the desktop is told of the end.
void MeterWindow::EndNow() {
  StopTimers();
  if (chooser_) chooser_->reject();
  desktop_.EndProgram();
}

// Stopping a timer that is not running does nothing, so the handlers, EndNow and the destructor
// may all call this.
void MeterWindow::StopTimers() {
  timer1_.stop();
  timer2_.stop();
}

void MeterWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The title becomes the file's path; screen readers hear of it as the window's new name.
  if (event->type() == QEvent::WindowTitleChange && QAccessible::isActive()) {
    QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
  }
}

void MeterWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  // The check keeps a close that arrives after the program has ended from ending it a second time.
  if (!Ended()) EndNow();
}

}  // namespace lampmeter
