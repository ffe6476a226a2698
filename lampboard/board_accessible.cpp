// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampboard/board_accessible.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <array>

#include "lampboard/board_controls.h"
#include "lampboard/lampboard_logic.h"

namespace lampboard {

namespace {

QString OnOff(bool on) {
  return on ? QStringLiteral("on") : QStringLiteral("off");
}

// One lamp of the row. It has no object of its own: the row's interface owns it.
class LampAccessible final : public QAccessibleInterface {
 public:
  LampAccessible(LampRow* row, int bit) : row_(row), bit_(bit) {}

  bool isValid() const override { return !row_.isNull(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return row_ ? row_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(row_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!row_) return {};
    switch (t) {
      case QAccessible::Name:
        return QStringLiteral("bit %1").arg(bit_);
      case QAccessible::Value:
        return OnOff(row_->Lit(bit_));
      case QAccessible::Description:
        return QStringLiteral("lamp of data bit %1").arg(bit_);
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!row_) return {};
    const QRect lamp = row_->LampArea(bit_);
    return QRect(row_->mapToGlobal(lamp.topLeft()), lamp.size());
  }
  // A read-only check box: screen readers skip an indicator, but read a check box's name and
  // whether it is checked.
  QAccessible::Role role() const override { return QAccessible::CheckBox; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!row_) return state;
    state.readOnly = true;
    state.checkable = true;
    state.checked = row_->Lit(bit_);
    state.invisible = !row_->isVisible();
    state.disabled = !row_->Plugged();
    return state;
  }

 private:
  QPointer<LampRow> row_;
  int bit_;
};

// The row: its name is the port it shows, its value the byte, its children the eight lamps. The
// hex readout beside it is its label (the readout's buddy), so the byte is read with the row.
// A group whose value is a byte, 0 to 255; nobody sets it from outside. Qt's AT-SPI bridge tells
// a value change only of an object with a value interface.
class ByteGroupAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit ByteGroupAccessible(QWidget* group) : QAccessibleWidget(group, QAccessible::Grouping) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
  }
  QVariant currentValue() const override { return Byte(); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return 255; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

 protected:
  virtual int Byte() const = 0;
};

class LampRowAccessible final : public ByteGroupAccessible {
 public:
  explicit LampRowAccessible(LampRow* row) : ByteGroupAccessible(row) {}
  ~LampRowAccessible() override {
    for (QAccessible::Id id : lamps_) {
      if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }
  }

  int childCount() const override { return 8; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= 8) return nullptr;
    if (lamps_[index] == 0) {
      lamps_[index] = QAccessible::registerAccessibleInterface(new LampAccessible(Row(), index));
    }
    return QAccessible::accessibleInterface(lamps_[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < 8; ++i) {
      if (lamps_[i] != 0 && QAccessible::accessibleInterface(lamps_[i]) == child) return i;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = Row()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < 8; ++i) {
      if (Row()->LampArea(i).contains(local)) return child(i);
    }
    return nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Row()->Plugged() ? ByteText(Row()->Byte()) : QString();
    return QAccessibleWidget::text(t);
  }

 protected:
  int Byte() const override { return Row()->Byte(); }

 private:
  LampRow* Row() const { return static_cast<LampRow*>(widget()); }
  mutable std::array<QAccessible::Id, 8> lamps_{};
};

// The switches of a status byte: a group named for the port, whose value is the byte.
class SwitchRowAccessible final : public ByteGroupAccessible {
 public:
  explicit SwitchRowAccessible(SwitchRow* row) : ByteGroupAccessible(row) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return ByteText(static_cast<SwitchRow*>(widget())->Byte());
    return QAccessibleWidget::text(t);
  }

 protected:
  int Byte() const override { return static_cast<SwitchRow*>(widget())->Byte(); }
};

// A switch: a two-state control that is checked while the port holds its bit, pressed or
// latched. It is a check box to screen readers: the AT-SPI bridge of Qt 6.4 makes every button a
// push button without a checkable state, and screen readers read no state of a push button.
class SwitchAccessible final : public QAccessibleWidget {
 public:
  explicit SwitchAccessible(SwitchButton* button)
      : QAccessibleWidget(button, QAccessible::CheckBox) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = Switch()->On();
    state.pressed = Switch()->isDown();
    return state;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && Switch()->accessibleName().isEmpty()) return Switch()->text();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    // A press from a screen reader is a click: held for the least hold in momentary mode, a flip
    // when latched.
    if (action == pressAction() || action == toggleAction()) {
      if (Switch()->isEnabled()) Switch()->click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  SwitchButton* Switch() const { return static_cast<SwitchButton*>(widget()); }
};

// A readout: its name and its text are the byte it shows, centred in the label.
class ReadoutAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ReadoutAccessible(ByteReadout* readout)
      : QAccessibleWidget(readout, QAccessible::StaticText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return Shown();
    return QAccessibleWidget::text(t);
  }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    if ((match & QAccessible::Labelled) && Readout()->buddy()) {
      found.append(
          {QAccessible::queryAccessibleInterface(Readout()->buddy()), QAccessible::Labelled});
    }
    return found;
  }

  // Read only: no selection, the cursor at the start.
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString shown = Shown();
    if (endOffset < 0 || endOffset > shown.size()) endOffset = static_cast<int>(shown.size());
    if (startOffset < 0 || startOffset >= endOffset) return {};
    return shown.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Shown().size()); }
  QRect characterRect(int offset) const override {
    const QString shown = Shown();
    if (offset < 0 || offset >= shown.size()) return {};
    const QFontMetrics metrics = Readout()->fontMetrics();
    const QRect area = Readout()->contentsRect();
    const int left = area.left() + (area.width() - metrics.horizontalAdvance(shown)) / 2 +
                     metrics.horizontalAdvance(shown.left(offset));
    const int top = area.top() + (area.height() - metrics.height()) / 2;
    const QRect local(left, top, metrics.horizontalAdvance(shown.at(offset)), metrics.height());
    return QRect(Readout()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    for (int i = 0; i < characterCount(); ++i) {
      if (characterRect(i).contains(point)) return i;
    }
    return -1;
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  QLabel* Readout() const { return static_cast<QLabel*>(widget()); }
  QString Shown() const { return Readout()->text(); }
};

QAccessibleInterface* BoardFactory(const QString&, QObject* object) {
  if (auto* readout = qobject_cast<ByteReadout*>(object)) return new ReadoutAccessible(readout);
  if (auto* row = qobject_cast<LampRow*>(object)) return new LampRowAccessible(row);
  if (auto* button = qobject_cast<SwitchButton*>(object)) return new SwitchAccessible(button);
  if (auto* row = qobject_cast<SwitchRow*>(object)) return new SwitchRowAccessible(row);
  // A plain line between the groups: a separator, not a frame around something.
  if (auto* line = qobject_cast<QFrame*>(object);
      line && line->metaObject() == &QFrame::staticMetaObject &&
      (line->frameShape() == QFrame::HLine || line->frameShape() == QFrame::VLine)) {
    return new QAccessibleWidget(line, QAccessible::Separator);
  }
  return nullptr;
}

}  // namespace

void InstallBoardAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(BoardFactory);
    return true;
  }();
  (void)installed;
}

void TellLampChanged(LampRow& row, int bit) {
  if (!QAccessible::isActive()) return;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(&row, changed);
  event.setChild(bit);
  QAccessible::updateAccessibility(&event);
}

void TellValueChanged(LampRow& row) {
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(&row, ByteText(row.Byte()));
  QAccessible::updateAccessibility(&event);
}

void TellValueChanged(SwitchRow& row) {
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(&row, ByteText(row.Byte()));
  QAccessible::updateAccessibility(&event);
}

void TellCheckedChanged(SwitchButton& button) {
  if (!QAccessible::isActive()) return;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(&button, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace lampboard
