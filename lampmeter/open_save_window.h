// frmOpenSave: the file chooser that the main window shows modally to pick the sound file.
#pragma once

#include <QDialog>
#include <cstdint>

#include "lampmeter/chooser_file_system.h"
#include "lampmeter/open_save_logic.h"
#include "platform/desktop.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lampmeter {

class OpenSaveWindow final : public QDialog {
 public:
  // Builds the window and runs its opening steps. The result goes to the program's ChosenPath and
  // ChooserCancelled.
  OpenSaveWindow(platform::Desktop& desktop, QWidget* parent = nullptr);
  // The same over another file system and other result variables (tests).
  OpenSaveWindow(platform::Desktop& desktop, ChooserFileSystem& files, QString& chosenPath,
                 int16_t& chooserCancelled, DriveFolders& driveFolders, QWidget* parent = nullptr);
  ~OpenSaveWindow() override;

  // The caption, which also sets the mode: "読込" reads, "保存" saves.
  void SetCaption(const QString& caption);
  // The name field txtOpenSave with a selection of the given length from its start.
  void SetNameText(const QString& text, int selectionLength = 0);
  // Applies a text to the file list filOpenSave as its file name; false when it fails.
  bool ApplyToFileList(const QString& text);
  void SetFilePattern(const QString& pattern);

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

  OpenSaveLogic logic_;
  QLabel* lblOpenSave_[4] = {};
  QLineEdit* txtOpenSave_ = nullptr;
  QListWidget* filOpenSave_ = nullptr;
  QListWidget* dirOpenSave_ = nullptr;
  QComboBox* drvOpenSave_ = nullptr;
  QPushButton* cmdOpenSave_[2] = {};
};

}  // namespace lampmeter
