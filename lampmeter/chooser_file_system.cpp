// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/chooser_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStorageInfo>
#include <algorithm>

#include "lampmeter/chooser_names.h"

namespace lampmeter {

namespace {

QString Reason(int error) {
  return QString::fromLocal8Bit(strerror(error));
}

bool IsFolderAt(const QByteArray& path) {
  struct stat st {};
  return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

QByteArrayList LocalFileSystem::MountPoints() {
  QByteArrayList points{QByteArrayLiteral("/")};
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const QByteArray rootPath = QFile::encodeName(volume.rootPath());
    const QByteArray root = CleanPath(rootPath);
    // A single file mounted over another is no drive to open folders on.
    if (!rootPath.startsWith('/') || points.contains(root) || !IsFolderAt(root)) continue;
    points.push_back(root);
  }
  std::sort(points.begin(), points.end());
  return points;
}

bool LocalFileSystem::IsFolder(const QByteArray& path) {
  return IsFolderAt(path);
}

ChooserFileSystem::Listing LocalFileSystem::List(const QByteArray& folder) {
  Listing out;
  DIR* dir = ::opendir(folder.constData());
  if (dir == nullptr) {
    const int error = errno;
    out.status =
        error == ENOENT || error == ENOTDIR ? Listing::Status::kMissing : Listing::Status::kFailed;
    out.error = Reason(error);
    return out;
  }
  const int dirFd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const QByteArray name(entry->d_name);
    if (name.startsWith('.')) continue;  // hidden on this system, "." and ".." among them
    // Relative to the open folder: the name is found whatever the length of the folder's path.
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, 0) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out.folders.push_back(name);
    } else if (S_ISREG(st.st_mode)) {
      out.files.push_back(name);
    }
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {  // an entry that could not be read ends the walk
    out.status = Listing::Status::kFailed;
    out.error = Reason(error);
  }
  return out;
}

bool LocalFileSystem::IsOther(const QByteArray& path) {
  struct stat st {};
  return ::stat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
}

QByteArray LocalFileSystem::CurrentFolder() {
  // The C library finds a current folder whose path is longer than PATH_MAX too.
  char* current = ::getcwd(nullptr, 0);
  if (current == nullptr) return QByteArrayLiteral("/");
  // A current folder outside this process's root comes back as "(unreachable)/...".
  const QByteArray folder = current[0] == '/' ? CleanPath(current) : QByteArrayLiteral("/");
  ::free(current);
  return folder;
}

bool LocalFileSystem::SetCurrentFolder(const QByteArray& folder) {
  return ::chdir(folder.constData()) == 0;
}

DriveFolders& DriveFolders::Program() {
  static DriveFolders folders;
  return folders;
}

LocalFileSystem& LocalFileSystem::Program() {
  static LocalFileSystem files;
  return files;
}

}  // namespace lampmeter
