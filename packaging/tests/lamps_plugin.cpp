// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt generic plugin for tests of unchanged programs: loaded through QT_QPA_GENERIC_PLUGINS, it
// reads every row of lamps in the shown windows as a screen reader does (an accessible group
// whose children are indicators) and prints a line each time a row changes:
//   lamps <TAB> the row's value <TAB> one 0 or 1 for each lamp, the first child first
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QGenericPlugin>
#include <QHash>
#include <QWidget>

#include "common/testing/test_plugin.h"

namespace {

class LampReader final : public testing_support::Poller {
 public:
  LampReader() : Poller(20) {}

 private:
  void Poll() override {
    for (QWidget* window : ShownWindows()) Visit(QAccessible::queryAccessibleInterface(window));
  }

  void Visit(QAccessibleInterface* node) {
    if (node == nullptr || !node->isValid()) return;
    QString lamps;
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      if (child == nullptr) continue;
      // A lamp is a read-only check box; the switches can be checked by the user.
      if (child->role() == QAccessible::CheckBox && child->state().readOnly) {
        lamps += child->state().checked ? u'1' : u'0';
      } else {
        Visit(child);
      }
    }
    if (lamps.isEmpty()) return;
    const QString line = node->text(QAccessible::Value) + u'\t' + lamps;
    QString& last = shown_[node->object()];
    if (line == last) return;
    last = line;
    Say(QStringLiteral("lamps\t") + line);
  }

  QHash<QObject*, QString> shown_;
};

}  // namespace

class LampsPlugin final : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "lamps_plugin.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    return testing_support::CreateIfNamed<LampReader>(key, u"orvaldlamps");
  }
};

#include "lamps_plugin.moc"
