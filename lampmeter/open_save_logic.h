// SPDX-License-Identifier: GPL-3.0-or-later
// The state and the reactions of the file chooser frmOpenSave, without widgets: the name field,
// the file, folder and drive lists that follow one another, and the choice.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "lampmeter/chooser_file_system.h"
#include "platform/desktop.h"

namespace lampmeter {

// True when the file name matches one of the ";"-separated patterns of "*" and "?", without
// regard to case; a pattern ending in ".*" also matches a name without any dot.
bool MatchesFilePattern(const QString& name, const QString& patterns);

class OpenSaveLogic {
 public:
  struct FolderEntry {
    QString path;  // absolute folder path
    QString name;  // what the list shows: the last part of the path, "/" for the root
    int depth = 0;
    bool onPath = false;  // a folder along the list's path (the last one is the path itself)
    bool operator==(const FolderEntry&) const = default;
  };

  // The result variables are the program's ChosenPath and ChooserCancelled in the program; tests
  // may pass their own.
  OpenSaveLogic(ChooserFileSystem& files, platform::Desktop& desktop, QString& chosenPath,
                int16_t& chooserCancelled, DriveFolders& driveFolders = DriveFolders::Program());

  // The steps run when the window is created: the lists take the process's current folder.
  void Open();

  // The window's title; "保存" is save mode, any other title read mode.
  void SetTitle(const QString& title) { title_ = title; }
  const QString& Title() const { return title_; }
  bool SaveMode() const { return title_ == u"保存"; }

  // The name field; a text typed by the user raises no reaction.
  const QString& NameText() const { return nameText_; }
  void SetNameText(const QString& text) { nameText_ = text; }

  // The file list.
  const QString& FilePath() const { return filePath_; }
  const QString& FilePattern() const { return pattern_; }
  const QStringList& FileNames() const { return fileNames_; }
  const QString& FileName() const { return fileName_; }
  int FileIndex() const { return fileIndex_; }
  // A new pattern filters the files of the same folder.
  void SetFilePattern(const QString& pattern);
  // Applies a text to the file list as its file name: a folder becomes its path, a wildcard
  // pattern its pattern (and its folder part the path), the name of a shown file is chosen as by a
  // double-click. False, with nothing changed, for any other text.
  bool ApplyFileName(const QString& text);
  // An entry became selected by click or arrow keys.
  void SelectFile(int index);
  // A double-click on an entry.
  void DoubleClickFile(int index);

  // The folder list.
  const QString& FolderPath() const { return folderPath_; }
  const std::vector<FolderEntry>& FolderEntries() const { return folderEntries_; }
  // Moves the lists to an absolute folder; false, with a message and nothing changed, when the
  // folder cannot be read.
  bool SetFolderPath(const QString& path);
  void DoubleClickFolder(int index);

  // The drive list: mount points, labelled by themselves.
  const QStringList& Drives() const { return drives_; }
  const QString& Drive() const { return drive_; }
  // The drive the user picked; a drive that cannot be read is refused with a message.
  void SetDrive(const QString& drive);
  // The drive at the start of a text: the longest mount point that holds the path.
  QString DriveOf(const QString& path) const;

  // The label that shows the folder list's path.
  const QString& FolderLabel() const { return folderLabel_; }

  // What the OK button does with the text of the name field.
  void TakeName();
  // Cancel, Esc or a close request from outside the window's own steps.
  void Cancel();

  bool Closed() const { return closed_; }
  // True when Cancel closed the window.
  bool Cancelled() const { return cancelled_; }
  // Runs once when a step closes the window.
  std::function<void()> onClose;

 private:
  QString Resolve(const QString& text, const QString& base) const;
  QString FolderOfDrive(const QString& drive);
  // One move of the lists onto a folder that was just listed, with the file list's pattern. The
  // folder is a copy: it may come from the folder entries that the move replaces.
  void MoveTo(QString folder, const ChooserFileSystem::Listing& listing, const QString& pattern);
  void ShowFiles(const ChooserFileSystem::Listing& listing);
  void ShowFolders(const QString& folder, const ChooserFileSystem::Listing& listing);
  void Choose();
  void Close();
  enum class Search { kFound, kNothing, kFailed };
  Search SearchFiles(const QString& text, QString& error);

  ChooserFileSystem& files_;
  platform::Desktop& desktop_;
  QString& chosenPath_;
  int16_t& chooserCancelled_;
  DriveFolders& driveFolders_;

  QString title_;
  QString nameText_ = QStringLiteral("*.*");
  QString filePath_;
  QString pattern_ = QStringLiteral("*.*");
  QStringList fileNames_;
  QString fileName_;
  int fileIndex_ = -1;
  QString folderPath_;
  std::vector<FolderEntry> folderEntries_;
  QStringList drives_;
  QString drive_;
  QString folderLabel_;
  bool closed_ = false;
  bool cancelled_ = false;
};

}  // namespace lampmeter
