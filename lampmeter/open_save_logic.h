// SPDX-License-Identifier: GPL-3.0-or-later
// The state and the reactions of the file chooser frmOpenSave, without widgets: the name field,
// the file, folder and drive lists that follow one another, and the choice.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "lampmeter/chooser_file_system.h"
#include "lampmeter/chooser_names.h"
#include "platform/desktop.h"

namespace lampmeter {

// True when the file name matches one of the ";"-separated patterns of "*" and "?", without
// regard to case; a pattern ending in ".*" also matches a name without any dot.
bool MatchesFilePattern(const QString& name, const QString& patterns);

class OpenSaveLogic {
 public:
  struct FolderEntry {
    QByteArray path;  // absolute folder path, in the file system's bytes
    QString name;     // what the list shows: the last part of the path, "/" for the root
    int depth = 0;
    bool onPath = false;  // a folder along the list's path (the last one is the path itself)
    bool operator==(const FolderEntry&) const = default;
  };

  // The result variables are the program's ChosenPath, ChosenFile and ChooserCancelled in the
  // program; tests may pass their own.
  OpenSaveLogic(ChooserFileSystem& files, platform::Desktop& desktop, QString& chosenPath,
                QByteArray& chosenFile, int16_t& chooserCancelled,
                DriveFolders& driveFolders = DriveFolders::Program());

  // The steps run when the window is created: the lists take the process's current folder.
  void Open();

  // The window's title; "保存" is save mode, any other title read mode.
  void SetTitle(const QString& title) { title_ = title; }
  const QString& Title() const { return title_; }
  bool SaveMode() const { return title_ == u"保存"; }

  // The name field; a text typed by the user raises no reaction.
  const QString& NameText() const { return nameText_; }
  void SetNameText(const QString& text) { nameText_ = text; }

  // The file list. Paths and names are given as the chooser shows them (chooser_names.h); the
  // lists keep the bytes behind each, and a choice hands those on.
  QString FilePath() const { return ShownPath(filePath_); }
  const QString& FilePattern() const { return pattern_; }
  const QStringList& FileNames() const { return fileNames_; }
  // The bytes of the same files' names on disk.
  const QByteArrayList& FileBytes() const { return fileBytes_; }
  QString FileName() const { return ShownName(fileName_); }
  int FileIndex() const { return fileIndex_; }
  // A new pattern filters the files of the same folder.
  void SetFilePattern(const QString& pattern);
  // Applies a text to the file list as its file name: a folder becomes its path, a wildcard
  // pattern its pattern (and its folder part the path), the name of a shown file is chosen as by a
  // double-click. Each part of the text names what the lists show by that name, whatever its
  // bytes. False, with nothing changed, for any other text.
  bool ApplyFileName(const QString& text);
  // An entry became selected by click or arrow keys.
  void SelectFile(int index);
  // A double-click on an entry.
  void DoubleClickFile(int index);

  // The folder list.
  QString FolderPath() const { return ShownPath(folderPath_); }
  const std::vector<FolderEntry>& FolderEntries() const { return folderEntries_; }
  // The index of the entry of the folder list's own path.
  int FolderPathEntry() const { return folderPathEntry_; }
  // Moves the lists to an absolute folder; false, with a message and nothing changed, when the
  // folder cannot be read.
  bool SetFolderPath(const QByteArray& path);
  void DoubleClickFolder(int index);

  // The drive list: mount points, labelled by themselves.
  const QStringList& Drives() const { return driveNames_; }
  QString Drive() const { return ShownPath(drive_); }
  // The drive the user picked, by its label; a drive that cannot be read is refused with a
  // message. Picking the drive of a folder that could not be read leads to the drive's root.
  void SetDrive(const QString& drive);
  // The drive at the start of a text: the longest mount point that holds the path.
  QString DriveOf(const QString& path) const;

  // The label that shows the folder list's path.
  QString FolderLabel() const { return ShownPath(folderPath_); }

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
  struct Unreadable {
    QByteArray folder;
    QString error;
  };
  enum class Applied { kYes, kNo, kUnreadable };
  enum class Search { kFound, kNothing, kFailed };

  Applied Apply(const QString& text, Unreadable& why);
  Search SearchFiles(const QString& text, Unreadable& why);
  // The path of what the text names when that is neither a folder nor an ordinary file; empty
  // when it names no such thing.
  QByteArray OtherNamed(const QString& text);
  void TellUnreadable(const Unreadable& why);
  // The absolute folder a typed text names, from base: each part is the subfolder of that name,
  // or the one the folder list shows by that name.
  QByteArray LocateFolder(const QString& text, const QByteArray& base) const;
  QByteArray DriveOfPath(const QByteArray& path) const;
  QByteArray FolderOfDrive(const QByteArray& drive);
  // One move of the lists onto a folder that was just listed, with the file list's pattern. The
  // folder is a copy: it may come from the folder entries that the move replaces.
  void MoveTo(QByteArray folder, const ChooserFileSystem::Listing& listing, const QString& pattern);
  void ShowFiles(const ChooserFileSystem::Listing& listing);
  void ShowFolders(const QByteArray& folder, const ChooserFileSystem::Listing& listing);
  void Choose();
  void Close();

  ChooserFileSystem& files_;
  platform::Desktop& desktop_;
  QString& chosenPath_;
  QByteArray& chosenFile_;
  int16_t& chooserCancelled_;
  DriveFolders& driveFolders_;

  QString title_;
  QString nameText_ = QStringLiteral("*.*");
  QByteArray filePath_;
  QString pattern_ = QStringLiteral("*.*");
  QStringList fileNames_;     // as shown
  QByteArrayList fileBytes_;  // the same files' names on disk
  QByteArray fileName_;
  int fileIndex_ = -1;
  QByteArray folderPath_;
  std::vector<FolderEntry> folderEntries_;
  int folderPathEntry_ = 0;
  QByteArrayList drives_;
  QStringList driveNames_;
  QByteArray drive_;
  // The lists show a folder that could not be read (the folder the chooser opened in).
  bool unreadable_ = false;
  bool closed_ = false;
  bool cancelled_ = false;
};

}  // namespace lampmeter
