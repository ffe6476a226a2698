// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/chooser_file_system.h"

#include <QDir>
#include <QStorageInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace lampmeter {

QStringList LocalFileSystem::MountPoints() {
  QStringList points{QStringLiteral("/")};
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const QString root = QDir::cleanPath(volume.rootPath());
    if (!root.startsWith(u'/') || points.contains(root)) continue;
    points.push_back(root);
  }
  std::sort(points.begin(), points.end());
  return points;
}

bool LocalFileSystem::IsFolder(const QString& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::path(path.toStdString()), ec);
}

ChooserFileSystem::Listing LocalFileSystem::List(const QString& folder) {
  namespace fs = std::filesystem;
  Listing out;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder.toStdString()), ec);
  if (ec) {
    const bool missing =
        ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
    out.status = missing ? Listing::Status::kMissing : Listing::Status::kFailed;
    out.error = QString::fromLocal8Bit(ec.message().c_str());
    return out;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const QString name = QString::fromStdString(entry.path().filename().string());
    if (name.startsWith(u'.')) continue;  // hidden on this system
    std::error_code kindError;
    if (entry.is_directory(kindError)) {
      out.folders.push_back(name);
    } else if (entry.is_regular_file(kindError)) {
      out.files.push_back(name);
    }
  }
  if (ec) {  // an entry that could not be read ends the walk
    out.status = Listing::Status::kFailed;
    out.error = QString::fromLocal8Bit(ec.message().c_str());
    return out;
  }
  const auto byName = [](const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  };
  std::sort(out.folders.begin(), out.folders.end(), byName);
  std::sort(out.files.begin(), out.files.end(), byName);
  return out;
}

QString LocalFileSystem::CurrentFolder() {
  return QDir::cleanPath(QDir::currentPath());
}

bool LocalFileSystem::SetCurrentFolder(const QString& folder) {
  return QDir::setCurrent(folder);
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
