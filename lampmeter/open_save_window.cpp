// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/open_save_window.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

#include "lampmeter/chooser_state.h"
#include "platform/application.h"
#include "platform/controls.h"

namespace lampmeter {
namespace {

constexpr int kClientWidth = 4500;
constexpr int kClientHeight = 3090;

// Shows a path in a label that may be too narrow for it: the end of the path counts most. A
// screen reader reads the whole path.
void ShowPath(QLabel& label, const QString& path) {
  const QString shown = label.fontMetrics().elidedText(path, Qt::ElideLeft, label.width());
  if (label.text() != shown) label.setText(shown);
  label.setToolTip(shown == path ? QString() : path);
  label.setAccessibleName(path);
}

// A name decoded from CP932 or shown with escapes is set in italics, with its bytes in the
// tooltip: it can then be told from a name that shows alike as its own text.
void MarkDecoded(QListWidgetItem& item, QByteArrayView name, const QString& tip) {
  const QString note = NameBytesNote(name);
  item.setToolTip(note.isEmpty() ? tip : tip.isEmpty() ? note : tip + u'\n' + note);
  QFont font = item.font();
  font.setItalic(!note.isEmpty());
  item.setFont(font);
}

constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kOnPathRole = Qt::UserRole + 2;
constexpr int kIndentPx = 6;

// The folder list indents each folder by its depth, as a tree drawn in a plain list.
class FolderDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented = option;
    indented.rect.setLeft(option.rect.left() + kIndentPx * index.data(kDepthRole).toInt());
    QStyledItemDelegate::paint(painter, indented, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += kIndentPx * index.data(kDepthRole).toInt();
    return size;
  }
};

// How many levels the folder list leaves out of its indents, so that the current folder's
// subfolders start within the first third of the list: a deep folder would otherwise be pushed
// past the right edge. The folders above it then stand at the left edge.
int IndentShift(const QListWidget& list, int currentDepth) {
  const int width = list.width() - 2 * list.frameWidth();
  const int levels = std::max(1, width / 3 / kIndentPx);
  return std::max(0, currentDepth + 1 - levels);
}

// Tells a screen reader that row `row` of the view has the focus, as the view tells it itself
// when its current row moves. Screen readers speak the last object told to have the focus.
void TellItemFocus(QAbstractItemView& view, int row) {
  if (!QAccessible::isActive() || row < 0) return;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
  QAccessibleTableInterface* table = iface ? iface->tableInterface() : nullptr;
  QAccessibleInterface* item = table ? table->cellAt(row, 0) : nullptr;
  if (!item) return;
  QAccessibleEvent event(&view, QAccessible::Focus);
  event.setChild(iface->indexOfChild(item));
  QAccessible::updateAccessibility(&event);
}

// The same once the events of the focus change under way are out (Qt tells a widget's own focus
// only after its focus-in event, and a combo box its new text only after its signals), and only
// while `owner` still has the focus.
void TellItemFocusLater(QWidget& owner, QAbstractItemView& view, std::function<int()> row) {
  if (!QAccessible::isActive()) return;
  QTimer::singleShot(0, &owner, [&owner, &view, row = std::move(row)] {
    if (owner.hasFocus()) TellItemFocus(view, row());
  });
}

// Marks a row of a list. Only the list with the focus gets a current row: a list tells a screen
// reader that its current row has the focus, whether it has it or not.
void ShowRow(QListWidget& list, int row) {
  if (list.hasFocus()) {
    if (list.currentRow() != row) list.setCurrentRow(row);
    return;
  }
  const QModelIndex index = list.model()->index(row, 0);
  if (!index.isValid()) {
    list.selectionModel()->clearSelection();
    return;
  }
  list.selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
  list.scrollTo(index);
}

}  // namespace

OpenSaveWindow::OpenSaveWindow(platform::Desktop& desktop, QWidget* parent)
    : OpenSaveWindow(desktop, LocalFileSystem::Program(), ChosenPath, ChosenFile, ChooserCancelled,
                     DriveFolders::Program(), parent) {}

OpenSaveWindow::OpenSaveWindow(platform::Desktop& desktop, ChooserFileSystem& files,
                               QString& chosenPath, QByteArray& chosenFile,
                               int16_t& chooserCancelled, DriveFolders& driveFolders,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      logic_(files, desktop, chosenPath, chosenFile, chooserCancelled, driveFolders) {
  setObjectName(QStringLiteral("frmOpenSave"));
  setModal(true);
  Build();
  // The choice, OK in save mode and Cancel all end here.
  logic_.onClose = [this] { QDialog::done(logic_.Cancelled() ? Rejected : Accepted); };
  logic_.Open();
  Centre();
  ShowLists();
  txtOpenSave_->setFocus(Qt::OtherFocusReason);
}

OpenSaveWindow::~OpenSaveWindow() = default;

void OpenSaveWindow::Build() {
  // Black is the text colour of the classic desktop on its grey, whatever the theme's own text.
  platform::SetFixedBackground(*this, QColor(192, 192, 192), Qt::black);
  setFont(platform::UiFont(9));

  const auto makeLabel = [this](int index, const QString& caption, int l, int t, int w, int h) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("lblOpenSave(%1)").arg(index));
    label->setTextFormat(Qt::PlainText);
    platform::PlaceControl(*label, l, t, w, h);
    lblOpenSave_[index] = label;
  };
  makeLabel(0, QStringLiteral("ﾌｧｲﾙ名(&N):"), 120, 120, 1455, 315);
  makeLabel(1, QStringLiteral("ﾃﾞｨﾚｸﾄﾘ(&D)"), 2415, 105, 1455, 315);
  makeLabel(2, QString(), 2310, 420, 2055, 315);
  makeLabel(3, QStringLiteral("ﾄﾞﾗｲﾌﾞ(&V):"), 2340, 2400, 1455, 315);
  // Plain text would show the "&"; these captions carry access keys.
  for (int i : {0, 1, 3}) lblOpenSave_[i]->setTextFormat(Qt::AutoText);

  txtOpenSave_ = new QLineEdit(logic_.NameText(), this);
  txtOpenSave_->setObjectName(QStringLiteral("txtOpenSave"));
  platform::PlaceControl(*txtOpenSave_, 120, 420, 1995, 330);

  filOpenSave_ = new QListWidget(this);
  filOpenSave_->setObjectName(QStringLiteral("filOpenSave"));
  platform::PlaceControl(*filOpenSave_, 105, 840, 2010, 2175);

  dirOpenSave_ = new QListWidget(this);
  dirOpenSave_->setObjectName(QStringLiteral("dirOpenSave"));
  platform::PlaceControl(*dirOpenSave_, 2280, 810, 2115, 1380);

  drvOpenSave_ = new QComboBox(this);
  drvOpenSave_->setObjectName(QStringLiteral("drvOpenSave"));
  platform::PlaceControl(*drvOpenSave_, 2280, 2685, 1215, 315);

  cmdOpenSave_[0] = new QPushButton(QStringLiteral("OK"), this);
  cmdOpenSave_[0]->setObjectName(QStringLiteral("cmdOpenSave(0)"));
  cmdOpenSave_[0]->setDefault(true);
  platform::PlaceControl(*cmdOpenSave_[0], 3720, 2280, 705, 330);
  cmdOpenSave_[1] = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
  cmdOpenSave_[1]->setObjectName(QStringLiteral("cmdOpenSave(1)"));
  platform::PlaceControl(*cmdOpenSave_[1], 3720, 2700, 675, 330);

  dirOpenSave_->setItemDelegate(new FolderDelegate(dirOpenSave_));
  dirOpenSave_->setIconSize(QSize(16, 16));
  for (QListWidget* list : {filOpenSave_, dirOpenSave_}) {
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }

  // A label's access key goes to the next control of the tab order that takes the focus:
  // lblOpenSave(0), (1), (2), txtOpenSave, filOpenSave, dirOpenSave, drvOpenSave, lblOpenSave(3),
  // cmdOpenSave(0), cmdOpenSave(1). It only moves the focus: Alt+V must not press OK.
  // For screen readers each label still names the control it stands over.
  platform::SetAccessKeyTarget(*lblOpenSave_[0], *txtOpenSave_);
  platform::SetAccessKeyTarget(*lblOpenSave_[1], *txtOpenSave_, dirOpenSave_);
  platform::SetAccessKeyTarget(*lblOpenSave_[3], *cmdOpenSave_[0], drvOpenSave_);

  // The file list lies under the name field's label and takes its name too.
  const QString fileName = platform::CaptionName(lblOpenSave_[0]->text());
  const QString folders = platform::CaptionName(lblOpenSave_[1]->text());
  const QString drives = platform::CaptionName(lblOpenSave_[3]->text());
  for (auto [control, name] : {std::pair<QWidget*, QString>{lblOpenSave_[0], fileName},
                               {txtOpenSave_, fileName},
                               {filOpenSave_, fileName},
                               {lblOpenSave_[1], folders},
                               {dirOpenSave_, folders},
                               {lblOpenSave_[3], drives},
                               {drvOpenSave_, drives}}) {
    control->setAccessibleName(name);
  }
  for (QListWidget* list : {filOpenSave_, dirOpenSave_}) list->installEventFilter(this);
  drvOpenSave_->installEventFilter(this);
  QWidget::setTabOrder(txtOpenSave_, filOpenSave_);
  QWidget::setTabOrder(filOpenSave_, dirOpenSave_);
  QWidget::setTabOrder(dirOpenSave_, drvOpenSave_);
  QWidget::setTabOrder(drvOpenSave_, cmdOpenSave_[0]);
  QWidget::setTabOrder(cmdOpenSave_[0], cmdOpenSave_[1]);

  connect(txtOpenSave_, &QLineEdit::textChanged, this,
          [this](const QString& text) { logic_.SetNameText(text); });
  // A selection, not the current row: tabbing into the list makes a row current without choosing
  // it, and must leave the name field alone.
  connect(filOpenSave_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList rows = filOpenSave_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const int row = rows.front().row();
    React([&] { logic_.SelectFile(row); });
  });
  connect(filOpenSave_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const int row = filOpenSave_->row(item);
    React([&] { logic_.DoubleClickFile(row); });
  });
  connect(dirOpenSave_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const int row = dirOpenSave_->row(item);
    React([&] { logic_.DoubleClickFolder(row); });
  });
  // Any change of the shown drive counts, not only a pick by the user: the list is set without
  // this signal when the window shows the logic's own drive.
  connect(drvOpenSave_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    const QString drive = drvOpenSave_->itemText(index);
    React([&] { logic_.SetDrive(drive); });
    // The arrow keys change the drive at once and the focus stays: the new drive is heard.
    TellDriveFocus();
  });
  // Picking the drive that is shown changes no index; it still leads out of a folder that could
  // not be read.
  connect(drvOpenSave_, &QComboBox::activated, this, [this](int index) {
    const QString drive = drvOpenSave_->itemText(index);
    if (index < 0 || drive != logic_.Drive()) return;
    React([&] { logic_.SetDrive(drive); });
  });
  connect(cmdOpenSave_[0], &QPushButton::clicked, this,
          [this] { React([&] { logic_.TakeName(); }); });
  connect(cmdOpenSave_[1], &QPushButton::clicked, this, [this] { reject(); });
}

template <typename F>
void OpenSaveWindow::React(F&& reaction) {
  reaction();
  if (!logic_.Closed()) ShowLists();
}

void OpenSaveWindow::Centre() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QSize screenPx = screen ? screen->geometry().size() : QSize(1024, 768);
  // The outer size. The window's own frame is only known once it is shown, so the frame of the
  // window that opens it stands in, as the same window manager gives both the same.
  const QSize frame = FrameMargins();
  const int outerWidth = (platform::Px(kClientWidth) + frame.width()) * 15;
  const int outerHeight = (platform::Px(kClientHeight) + frame.height()) * 15;
  const int left = screenPx.width() * 15 / 2 - outerWidth / 2;
  const int top = screenPx.height() * 15 / 2 - outerHeight / 2;
  platform::PlaceWindow(*this, left, top, kClientWidth, kClientHeight);
}

QSize OpenSaveWindow::FrameMargins() const {
  const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  if (!owner || !owner->isVisible()) return {};
  return owner->frameGeometry().size() - owner->geometry().size();
}

bool OpenSaveWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowTitleChange) logic_.SetTitle(windowTitle());
  return QDialog::event(event);
}

bool OpenSaveWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == drvOpenSave_ && event->type() == QEvent::FocusIn) TellDriveFocus();
  auto* list = qobject_cast<QListWidget*>(watched);
  if (list && (list == filOpenSave_ || list == dirOpenSave_)) {
    if (event->type() == QEvent::KeyPress) return ListKey(*list, *static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      ListFocus(*list, *static_cast<QFocusEvent*>(event));
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool OpenSaveWindow::ListKey(QListWidget& list, const QKeyEvent& key) {
  const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
  const bool space = key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier;
  const int row = list.currentRow();
  if (row < 0 || !(enter || (space && &list == dirOpenSave_))) return false;
  if (&list == dirOpenSave_) {
    React([&] { logic_.DoubleClickFolder(row); });
  } else {
    React([&] { logic_.DoubleClickFile(row); });
  }
  return true;
}

void OpenSaveWindow::ListFocus(QListWidget& list, const QFocusEvent& focus) {
  QItemSelectionModel& selection = *list.selectionModel();
  if (focus.type() == QEvent::FocusOut) {
    selection.setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return;
  }
  // The marked row becomes current again before the list would take its first row instead.
  const QModelIndexList marked = selection.selectedRows();
  if (!marked.isEmpty()) {
    selection.setCurrentIndex(marked.front(), QItemSelectionModel::NoUpdate);
  } else if (&list == filOpenSave_ && list.count() > 0 &&
             (focus.reason() == Qt::TabFocusReason || focus.reason() == Qt::BacktabFocusReason)) {
    list.setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  }
  // The row tells its focus now, before the list tells its own: told again after it, the reader
  // says which entry is selected, not only the list.
  TellItemFocusLater(list, list, [&list] { return list.currentRow(); });
}

void OpenSaveWindow::TellDriveFocus() {
  if (!drvOpenSave_->hasFocus()) return;
  // The drive box names its drive, but a reader announces it by its label and looks for the drive
  // in the selected row of its list, which a closed box has none of: the row is told focused.
  TellItemFocusLater(*drvOpenSave_, *drvOpenSave_->view(),
                     [this] { return drvOpenSave_->currentIndex(); });
}

void OpenSaveWindow::RestLists() {
  for (QListWidget* list : {filOpenSave_, dirOpenSave_}) {
    if (!list->hasFocus()) {
      list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
  }
}

void OpenSaveWindow::SetCaption(const QString& caption) {
  setWindowTitle(caption);
}

void OpenSaveWindow::SetNameText(const QString& text, int selectionLength) {
  txtOpenSave_->setText(text);
  if (selectionLength > 0) txtOpenSave_->setSelection(0, selectionLength);
}

QString OpenSaveWindow::NameText() const {
  return txtOpenSave_->text();
}

bool OpenSaveWindow::ApplyToFileList(const QString& text) {
  bool applied = false;
  React([&] { applied = logic_.ApplyFileName(text); });
  return applied;
}

void OpenSaveWindow::SetFilePattern(const QString& pattern) {
  React([&] { logic_.SetFilePattern(pattern); });
}

void OpenSaveWindow::reject() {
  if (!logic_.Closed()) {
    logic_.Cancel();
  } else {
    QDialog::reject();
  }
}

void OpenSaveWindow::ShowLists() {
  ShowFileList();
  ShowDriveList();
  ShowFolderList();
  RestLists();
}

void OpenSaveWindow::ShowFileList() {
  if (txtOpenSave_->text() != logic_.NameText()) txtOpenSave_->setText(logic_.NameText());

  const QSignalBlocker block(filOpenSave_);
  const QSignalBlocker blockSelection(filOpenSave_->selectionModel());
  QByteArrayList shown;
  for (int i = 0; i < filOpenSave_->count(); ++i)
    shown.push_back(filOpenSave_->item(i)->data(Qt::UserRole).toByteArray());
  if (shown != logic_.FileBytes() || filOpenSave_->count() != logic_.FileNames().size()) {
    filOpenSave_->clear();
    filOpenSave_->addItems(logic_.FileNames());
    for (int i = 0; i < filOpenSave_->count(); ++i) {
      QListWidgetItem& item = *filOpenSave_->item(i);
      item.setData(Qt::UserRole, logic_.FileBytes()[i]);
      MarkDecoded(item, logic_.FileBytes()[i], QString());
    }
  }
  ShowRow(*filOpenSave_, logic_.FileIndex());
}

void OpenSaveWindow::ShowDriveList() {
  const QSignalBlocker block(drvOpenSave_);
  QStringList shown;
  for (int i = 0; i < drvOpenSave_->count(); ++i) shown.push_back(drvOpenSave_->itemText(i));
  if (shown != logic_.Drives()) {
    drvOpenSave_->clear();
    drvOpenSave_->addItems(logic_.Drives());
  }
  drvOpenSave_->setCurrentIndex(static_cast<int>(logic_.Drives().indexOf(logic_.Drive())));
}

void OpenSaveWindow::ShowFolderList() {
  ShowPath(*lblOpenSave_[2], logic_.FolderLabel());

  const QSignalBlocker block(dirOpenSave_);
  const auto& entries = logic_.FolderEntries();
  bool same = dirOpenSave_->count() == static_cast<int>(entries.size());
  // Moving up to a parent whose only subfolder is the one left gives the same paths, but which
  // of them lie on the path (icons, marked row) has changed.
  for (int i = 0; same && i < dirOpenSave_->count(); ++i) {
    same = dirOpenSave_->item(i)->data(Qt::UserRole).toByteArray() == entries[i].path &&
           dirOpenSave_->item(i)->data(kOnPathRole).toBool() == entries[i].onPath;
  }
  if (same) return;
  dirOpenSave_->clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  const int current = logic_.FolderPathEntry();
  const int shift = IndentShift(*dirOpenSave_, entries[static_cast<size_t>(current)].depth);
  for (const auto& entry : entries) {
    auto* item = new QListWidgetItem(entry.onPath ? open : closed, entry.name, dirOpenSave_);
    item->setData(Qt::UserRole, entry.path);
    item->setData(kDepthRole, std::max(0, entry.depth - shift));
    item->setData(kOnPathRole, entry.onPath);
    const qsizetype slash = entry.path.lastIndexOf('/');
    MarkDecoded(*item, QByteArrayView(entry.path).sliced(slash + 1), ShownPath(entry.path));
  }
  ShowRow(*dirOpenSave_, current);
  // The current folder in the middle: its parent above it, its first subfolders below.
  dirOpenSave_->scrollToItem(dirOpenSave_->item(current), QAbstractItemView::PositionAtCenter);
}

}  // namespace lampmeter
