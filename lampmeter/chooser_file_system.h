// SPDX-License-Identifier: GPL-3.0-or-later
// What the file chooser needs from the file system, so that its lists can be driven in tests
// without touching the real folders or the process's current folder. Paths and names are the file
// system's own bytes, whatever their encoding (chooser_names.h shows them).
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <map>

namespace lampmeter {

class ChooserFileSystem {
 public:
  struct Listing {
    enum class Status { kOk, kMissing, kFailed } status = Status::kOk;
    QByteArrayList folders;  // subfolders that are not hidden, in no particular order
    QByteArrayList files;    // ordinary files (no folders, no hidden files), in no particular order
    QString error;           // why the folder could not be read, when status is not Ok
  };

  virtual ~ChooserFileSystem() = default;
  // The mount points of the file systems that are mounted and ready and whose root is a folder;
  // always holds "/".
  virtual QByteArrayList MountPoints() = 0;
  // True when the absolute path is a folder.
  virtual bool IsFolder(const QByteArray& path) = 0;
  // The contents of an absolute folder path.
  virtual Listing List(const QByteArray& folder) = 0;
  // True when the absolute path names neither a folder nor an ordinary file but something that
  // is there (a FIFO, a device, a socket, or a link to one), which no list shows.
  virtual bool IsOther(const QByteArray& path) = 0;
  // The process's current folder, absolute, however long; "/" when it has none.
  virtual QByteArray CurrentFolder() = 0;
  // Makes the absolute folder the process's current folder; false when that fails.
  virtual bool SetCurrentFolder(const QByteArray& folder) = 0;
};

// The real file system: mounted volumes from QStorageInfo, the process's own current folder.
class LocalFileSystem final : public ChooserFileSystem {
 public:
  QByteArrayList MountPoints() override;
  bool IsFolder(const QByteArray& path) override;
  Listing List(const QByteArray& folder) override;
  bool IsOther(const QByteArray& path) override;
  QByteArray CurrentFolder() override;
  bool SetCurrentFolder(const QByteArray& folder) override;
  // The one the program uses; it holds no state of its own.
  static LocalFileSystem& Program();
};

// The last folder the chooser showed on each drive (mount point -> folder), as a drive keeps its
// own current folder. One instance serves the whole program so that it outlasts the window.
struct DriveFolders {
  std::map<QByteArray, QByteArray> last;
  static DriveFolders& Program();
};

}  // namespace lampmeter
