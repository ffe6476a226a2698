// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt generic plugin for smoke tests of the built programs: loaded into an unchanged program
// through QT_QPA_GENERIC_PLUGINS, it writes every modal dialog it sees to standard output (title,
// text, icon, buttons) and closes it the way ORVALD_AUTOCLOSE names: "escape", "enter" or "close".
#include <QApplication>
#include <QGenericPlugin>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

#include "common/testing/test_plugin.h"

namespace {

class AutoCloser final : public testing_support::Poller {
 public:
  AutoCloser()
      : Poller(50), how_(qEnvironmentVariable("ORVALD_AUTOCLOSE", QStringLiteral("escape"))) {}

 private:
  void Poll() override {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    if (modal != last_) {
      last_ = modal;
      Report(*modal);
    }
    // Closed once the display server shows it and has answered its frames (on Wayland: the
    // compositor configured it and called back for the frame on its way). A box closed before
    // leaves the compositor's answers to it in flight, and Qt 6.4's Wayland client can then trip
    // over them or hang in its last clean-up.
    if (!shown_.Shown(modal->windowHandle())) return;
    // Closed again at every poll until it is gone: on a slow display server the box may show
    // before it takes keys, and a first key would be lost.
    if (how_ == u"close") {
      modal->close();
    } else {
      const int key = how_ == u"enter" ? Qt::Key_Return : Qt::Key_Escape;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(modal, &press);
    }
  }

  static void Report(QWidget& modal) {
    QString line = QStringLiteral("dialog\t") + modal.windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
      line += u'\t' + box->text() + QStringLiteral("\ticon=") + QString::number(box->icon());
      QStringList buttons;
      for (QAbstractButton* b : box->buttons()) buttons << QString::number(box->standardButton(b));
      line += QStringLiteral("\tbuttons=") + buttons.join(u',');
    }
    Say(line);
  }

  QString how_;
  QPointer<QWidget> last_;
  testing_support::ShownWindowWatch shown_;
};

}  // namespace

class AutoClosePlugin final : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "autoclose_plugin.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    return testing_support::CreateIfNamed<AutoCloser>(key, u"orvaldautoclose");
  }
};

#include "autoclose_plugin.moc"
