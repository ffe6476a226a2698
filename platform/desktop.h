// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace platform {

// What the windows' logic needs from the desktop besides its own widgets. Tests replace it with
// a fake that records what was shown and answers as scripted.
class Desktop {
 public:
  enum class Icon { kNone, kExclamation };
  virtual ~Desktop() = default;
  // An OK message box with the program's title; returns once the user has closed it.
  virtual void Inform(const QString& text, Icon icon = Icon::kNone) = 0;
  // A Yes/No message box with the program's title and no icon; true for Yes.
  virtual bool Ask(const QString& text) = 0;
  // The folder that holds the running program: no trailing "/" except for the root, "/".
  virtual QString ProgramFolder() const = 0;
  // Ends the program at once: windows close, timers stop, no further handler runs.
  virtual void EndProgram() = 0;
  // True once EndProgram has been called: a handler that finds it set returns at once.
  virtual bool Ended() const = 0;
};

// Shows text in desktop's message box once the handler running now has ended: no other event
// runs inside that handler, and a timed loop in it is not lengthened by the box.
void InformAfterTheHandler(Desktop& desktop, const QString& text,
                           Desktop::Icon icon = Desktop::Icon::kExclamation);

// The text a message box shows for text: every path (a run without blanks that holds a "/")
// longer than longest characters is shortened in the middle to longest characters, with "…"
// where the middle was, so that the box keeps a size the screen can show.
QString ShortenLongPaths(const QString& text, int longest = 60);

// The real desktop: Qt message boxes over the modal window that is open, else the given window,
// else the active one; the title is QApplication::applicationName(). A text whose paths are
// shortened for the box goes to standard error in full.
class QtDesktop final : public Desktop {
 public:
  explicit QtDesktop(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  void Inform(const QString& text, Icon icon = Icon::kNone) override;
  bool Ask(const QString& text) override;
  QString ProgramFolder() const override;
  void EndProgram() override;
  // The program ends once for all its desktops: true after any of them ended it.
  bool Ended() const override;

 private:
  QWidget* owner_ = nullptr;
};

}  // namespace platform
