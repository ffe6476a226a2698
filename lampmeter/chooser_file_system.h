// SPDX-License-Identifier: GPL-3.0-or-later
// What the file chooser needs from the file system, so that its lists can be driven in tests
// without touching the real folders or the process's current folder.
#pragma once

#include <QString>
#include <QStringList>
#include <map>

namespace lampmeter {

class ChooserFileSystem {
 public:
  struct Listing {
    enum class Status { kOk, kMissing, kFailed } status = Status::kOk;
    QStringList folders;  // subfolders that are not hidden, sorted
    QStringList files;    // ordinary files (no folders, no hidden files), sorted
    QString error;        // why the folder could not be read, when status is Failed
  };

  virtual ~ChooserFileSystem() = default;
  // The mount points of the file systems that are mounted and ready; always holds "/".
  virtual QStringList MountPoints() = 0;
  // True when the absolute path is a folder.
  virtual bool IsFolder(const QString& path) = 0;
  // The contents of an absolute folder path.
  virtual Listing List(const QString& folder) = 0;
  // The process's current folder, absolute.
  virtual QString CurrentFolder() = 0;
  // Makes the absolute folder the process's current folder; false when that fails.
  virtual bool SetCurrentFolder(const QString& folder) = 0;
};

// The real file system: mounted volumes from QStorageInfo, the process's own current folder.
class LocalFileSystem final : public ChooserFileSystem {
 public:
  QStringList MountPoints() override;
  bool IsFolder(const QString& path) override;
  Listing List(const QString& folder) override;
  QString CurrentFolder() override;
  bool SetCurrentFolder(const QString& folder) override;
  // The one the program uses; it holds no state of its own.
  static LocalFileSystem& Program();
};

// The last folder the chooser showed on each drive (mount point -> folder), as a drive keeps its
// own current folder. One instance serves the whole program so that it outlasts the window.
struct DriveFolders {
  std::map<QString, QString> last;
  static DriveFolders& Program();
};

}  // namespace lampmeter
