// SPDX-License-Identifier: GPL-3.0-or-later
// frmOpenSave: the file chooser that the main window shows modally to pick the sound file.
#pragma once

#include <QDialog>
#include <cstdint>

#include "lampmeter/chooser_file_system.h"
#include "lampmeter/open_save_logic.h"
#include "lampmeter/read_item.h"
#include "platform/desktop.h"

class QComboBox;
class QFocusEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lampmeter {

class OpenSaveWindow final : public QDialog, public ChooserPreparation {
 public:
  // Builds the window and runs its opening steps. The result goes to the program's ChosenPath,
  // ChosenFile and ChooserCancelled.
  OpenSaveWindow(platform::Desktop& desktop, QWidget* parent = nullptr);
  // The same over another file system and other result variables (tests).
  OpenSaveWindow(platform::Desktop& desktop, ChooserFileSystem& files, QString& chosenPath,
                 QByteArray& chosenFile, int16_t& chooserCancelled, DriveFolders& driveFolders,
                 QWidget* parent = nullptr);
  ~OpenSaveWindow() override;

  // The caller's preparation, on txtOpenSave and filOpenSave.
  void SetCaption(const QString& caption) override;
  void SetNameText(const QString& text, int selectionLength) override;
  QString NameText() const override;
  bool ApplyToFileList(const QString& text) override;
  void SetFilePattern(const QString& pattern) override;

  OpenSaveLogic& Logic() { return logic_; }
  QLineEdit* NameField() const { return txtOpenSave_; }
  QListWidget* FileList() const { return filOpenSave_; }
  QListWidget* FolderList() const { return dirOpenSave_; }
  QComboBox* DriveList() const { return drvOpenSave_; }
  QLabel* FolderLabel() const { return lblOpenSave_[2]; }
  QPushButton* OkButton() const { return cmdOpenSave_[0]; }
  QPushButton* CancelButton() const { return cmdOpenSave_[1]; }

  // Cancel, Esc and the close box all come here.
  void reject() override;

 protected:
  bool event(QEvent* event) override;
  // The lists' keys and focus (see ListKey and ListFocus), and the drive box's focus.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void Centre();
  QSize FrameMargins() const;
  // Brings the widgets in line with the logic's state without raising their signals, in the order
  // in which a move reaches them.
  void ShowLists();
  // The name field and the files.
  void ShowFileList();
  void ShowDriveList();
  // The folders and the label with the folder list's path.
  void ShowFolderList();
  // Runs a reaction of the logic, then shows its outcome.
  template <typename F>
  void React(F&& reaction);
  // Return and keypad Enter on a file or folder, and Space on a folder, do what a double-click
  // does; true when the key was taken.
  bool ListKey(QListWidget& list, const QKeyEvent& key);
  // Only the control with the focus reports it to screen readers: a list without the focus keeps
  // its marked row selected but has no current row, which a screen reader takes for the focus.
  // Tabbing into the file list selects its first row when none is, so that Return opens it.
  void ListFocus(QListWidget& list, const QFocusEvent& focus);
  void RestLists();
  // While the drive box has the focus, a screen reader hears its drive.
  void TellDriveFocus();

  OpenSaveLogic logic_;
  QLabel* lblOpenSave_[4] = {};
  QLineEdit* txtOpenSave_ = nullptr;
  QListWidget* filOpenSave_ = nullptr;
  QListWidget* dirOpenSave_ = nullptr;
  QComboBox* drvOpenSave_ = nullptr;
  QPushButton* cmdOpenSave_[2] = {};
};

}  // namespace lampmeter
