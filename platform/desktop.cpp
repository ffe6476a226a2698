// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace platform {
namespace {

// Set once the program is ending; handlers that find it set return at once.
bool programEnded = false;

// The box belongs to the window in front (a modal window while one is open): a box with an owner
// comes up with the keyboard focus, so Enter answers it.
QWidget* BoxOwner(QWidget* owner) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (owner) return owner;
  return QApplication::activeWindow();
}

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& text,
            QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QCoreApplication::applicationName(), text, buttons, BoxOwner(owner));
  // The texts are the programs' own plain texts (paths among them), never markup.
  box.setTextFormat(Qt::PlainText);
  return box.exec();
}

}  // namespace

void QtDesktop::Inform(const QString& text, Icon icon) {
  ShowBox(owner_, icon == Icon::kExclamation ? QMessageBox::Warning : QMessageBox::NoIcon, text,
          QMessageBox::Ok);
}

bool QtDesktop::Ask(const QString& text) {
  return ShowBox(owner_, QMessageBox::NoIcon, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

QString QtDesktop::ProgramFolder() const {
  QString folder = QCoreApplication::applicationDirPath();
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder.isEmpty() ? QStringLiteral("/") : folder;
}

void QtDesktop::EndProgram() {
  programEnded = true;
  // Hidden, not closed: a close would run the windows' close handlers.
  for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
  // Leaves every running event loop, nested ones (message boxes, modal windows) included; the
  // queued call covers a program that ends before its main event loop has started.
  QCoreApplication::exit(0);
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

bool QtDesktop::Ended() const {
  return programEnded;
}

}  // namespace platform
