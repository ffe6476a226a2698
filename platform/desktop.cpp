// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>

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

// The lines of a text as they may be shown in `width` pixels: each line of the text as it is
// where it fits, else its sentences, as many to a line as fit. Empty when a sentence alone is
// wider: then only wrapping can show it.
QStringList SentenceLines(const QString& text, const QFontMetrics& metrics, int width) {
  // A sentence ends after "。", "？", "！" or after ".", "?", "!" and a blank.
  static const QRegularExpression kSentenceEnd(QStringLiteral("(?<=[。？！])|(?<=[.?!] )"));
  QStringList lines;
  for (const QString& line : text.split(u'\n')) {
    if (metrics.horizontalAdvance(line) <= width) {
      lines << line;
      continue;
    }
    QString shown;
    for (const QString& sentence : line.split(kSentenceEnd, Qt::SkipEmptyParts)) {
      if (metrics.horizontalAdvance(sentence) > width) return {};
      if (!shown.isEmpty() && metrics.horizontalAdvance(shown + sentence) > width) {
        lines << shown.trimmed();
        shown.clear();
      }
      shown += sentence;
    }
    lines << shown.trimmed();
  }
  return lines;
}

// A message box whose text is never wrapped inside a sentence where the screen has room for the
// sentence: Qt wraps a text wider than half a small screen (640 logical pixels at 200% on a
// 1280-pixel screen) at any character.
class SentenceBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    KeepSentencesWhole();
  }
  // The box sizes itself again, wrapping again, when the window system tells it of its screen.
  void resizeEvent(QResizeEvent* event) override {
    QMessageBox::resizeEvent(event);
    KeepSentencesWhole();
  }

 private:
  void KeepSentencesWhole() {
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!label || !label->wordWrap() || !shownOn || !layout()) return;
    // Room for the text: the screen less what the box puts around its label.
    const int around = width() - label->width();
    const QStringList lines = SentenceLines(label->text(), label->fontMetrics(),
                                            shownOn->availableGeometry().width() - around);
    if (lines.isEmpty()) return;
    label->setWordWrap(false);
    label->setText(lines.join(u'\n'));
    layout()->invalidate();
    setFixedSize(layout()->totalSizeHint());
  }
};

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& text,
            QMessageBox::StandardButtons buttons) {
  const QString shown = ShortenLongPaths(text);
  if (shown != text) {
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
  }
  SentenceBox box(icon, QCoreApplication::applicationName(), shown, buttons, BoxOwner(owner));
  // The texts are the programs' own plain texts (paths among them), never markup.
  box.setTextFormat(Qt::PlainText);
  return box.exec();
}

}  // namespace

QString ShortenLongPaths(const QString& text, int longest) {
  QString out;
  out.reserve(text.size());
  qsizetype at = 0;
  while (at < text.size()) {
    qsizetype end = at;
    const bool blank = text[at].isSpace();
    while (end < text.size() && text[end].isSpace() == blank) ++end;
    const QStringView run = QStringView(text).sliced(at, end - at);
    at = end;
    if (blank || run.size() <= longest || !run.contains(u'/')) {
      out += run;
      continue;
    }
    // Both ends of the run as they were, never half a surrogate pair: the start names the place,
    // the end the file.
    qsizetype head = (longest - 1) / 2;
    qsizetype tail = longest - 1 - head;
    if (run[head].isLowSurrogate()) --head;
    if (run[run.size() - tail].isLowSurrogate()) --tail;
    out += run.first(head);
    out += u'…';
    out += run.last(tail);
  }
  return out;
}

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
