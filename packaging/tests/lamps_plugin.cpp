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
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class LampReader final : public QObject {
 public:
  LampReader() {
    connect(&timer_, &QTimer::timeout, this, &LampReader::Poll);
    timer_.start(20);
  }

 private:
  void Poll() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      Visit(QAccessible::queryAccessibleInterface(window));
    }
  }

  void Visit(QAccessibleInterface* node) {
    if (node == nullptr || !node->isValid()) return;
    QString lamps;
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      if (child == nullptr) continue;
      if (child->role() == QAccessible::Indicator) {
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
    std::printf("lamps\t%s\n", qPrintable(line));
    std::fflush(stdout);
  }

  QTimer timer_;
  QHash<QObject*, QString> shown_;
};

}  // namespace

class LampsPlugin final : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "lamps_plugin.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    if (key.compare(u"orvaldlamps", Qt::CaseInsensitive) != 0) return nullptr;
    return new LampReader;
  }
};

#include "lamps_plugin.moc"
