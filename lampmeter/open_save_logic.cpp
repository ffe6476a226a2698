#include "lampmeter/open_save_logic.h"

#include <QDir>

namespace lampmeter {

namespace {

bool WildcardMatch(QStringView name, QStringView pattern) {
  // Iterative "*"/"?" matching with one back-track point, case folded per character.
  qsizetype n = 0, p = 0, starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool HasWildcard(QStringView text) {
  return text.contains(u'*') || text.contains(u'?');
}

}  // namespace

bool MatchesFilePattern(const QString& name, const QString& patterns) {
  for (const QString& raw : patterns.split(u';', Qt::SkipEmptyParts)) {
    const QString pattern = raw.trimmed();
    if (WildcardMatch(name, pattern)) return true;
    // "*.*" means every file, also one without an extension.
    if (pattern.endsWith(QStringLiteral(".*")) && !name.contains(u'.') &&
        WildcardMatch(name, QStringView(pattern).chopped(2))) {
      return true;
    }
  }
  return false;
}

OpenSaveLogic::OpenSaveLogic(ChooserFileSystem& files, platform::Desktop& desktop,
                             QString& chosenPath, int16_t& chooserCancelled,
                             DriveFolders& driveFolders)
    : files_(files),
      desktop_(desktop),
      chosenPath_(chosenPath),
      chooserCancelled_(chooserCancelled),
      driveFolders_(driveFolders) {}

void OpenSaveLogic::Open() {
  drives_ = files_.MountPoints();
  const QString current = files_.CurrentFolder();
  // The lists come up on the current folder, as they are made; the steps below then find them at
  // rest and only the label is filled.
  filePath_ = current;
  RefreshFiles();
  SetDriveFromText(current);
  SetFolderPath(current);
  folderLabel_ = folderPath_;
}

QString OpenSaveLogic::Resolve(const QString& text, const QString& base) const {
  if (text.startsWith(u'/')) return QDir::cleanPath(text);
  return QDir::cleanPath(base + u'/' + text);
}

QString OpenSaveLogic::DriveOf(const QString& path) const {
  const QString full = Resolve(path, files_.CurrentFolder());
  QString best = QStringLiteral("/");
  for (const QString& drive : drives_) {
    const bool holds = full == drive || (full.startsWith(drive) &&
                                         (drive.endsWith(u'/') || full.at(drive.size()) == u'/'));
    if (holds && drive.size() > best.size()) best = drive;
  }
  return best;
}

QString OpenSaveLogic::FolderOfDrive(const QString& drive) {
  const QString current = files_.CurrentFolder();
  QString folder = drive;
  if (DriveOf(current) == drive) {
    folder = current;
  } else if (auto it = driveFolders_.last.find(drive); it != driveFolders_.last.end()) {
    folder = it->second;
  }
  // A remembered folder may have gone since; its nearest folder that is still there serves.
  while (folder != drive && folder != u"/" && !files_.IsFolder(folder)) {
    folder = QDir::cleanPath(folder + QStringLiteral("/.."));
  }
  return folder;
}

void OpenSaveLogic::SetDriveFromText(const QString& text) {
  const QString drive = DriveOf(text);
  // Folders of several file systems lie in one tree here, so the folder list crosses into another
  // drive by its own entries; that drive's current folder then becomes the folder reached.
  if (drive != drive_ && !drive_.isEmpty()) {
    const QString folder = Resolve(text, files_.CurrentFolder());
    if (files_.IsFolder(folder)) driveFolders_.last[drive] = folder;
  }
  SetDrive(drive);
}

void OpenSaveLogic::SetDrive(const QString& drive) {
  if (drive == drive_) return;
  if (drive_.isEmpty()) {
    drive_ = drive;  // the list's first value, when it is made
    return;
  }
  const QString folder = FolderOfDrive(drive);
  const ChooserFileSystem::Listing listing = files_.List(folder);
  if (listing.status != ChooserFileSystem::Listing::Ok) {
    desktop_.Inform(QStringLiteral("ドライブ %1 を読み込めません。\n%2").arg(drive, listing.error),
                    platform::Desktop::Icon::Exclamation);
    return;
  }
  drive_ = drive;
  SetFolderPath(folder);
  if (files_.SetCurrentFolder(folder)) driveFolders_.last[drive] = folder;
}

bool OpenSaveLogic::SetFolderPath(const QString& path) {
  if (path == folderPath_) return true;
  const ChooserFileSystem::Listing listing = files_.List(path);
  if (listing.status != ChooserFileSystem::Listing::Ok) {
    desktop_.Inform(QStringLiteral("フォルダ %1 を読み込めません。\n%2").arg(path, listing.error),
                    platform::Desktop::Icon::Exclamation);
    return false;
  }
  folderPath_ = path;
  folderEntries_.clear();
  QString along;
  int depth = 0;
  for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
    if (along.isEmpty())
      folderEntries_.push_back({QStringLiteral("/"), QStringLiteral("/"), 0, true});
    along += u'/' + part;
    folderEntries_.push_back({along, part, ++depth, true});
  }
  if (folderEntries_.empty())
    folderEntries_.push_back({QStringLiteral("/"), QStringLiteral("/"), 0, true});
  for (const QString& sub : listing.folders) {
    folderEntries_.push_back({Resolve(sub, path), sub, depth + 1, false});
  }

  SetFilePath(folderPath_);
  folderLabel_ = folderPath_;
  if (files_.SetCurrentFolder(folderPath_)) driveFolders_.last[DriveOf(folderPath_)] = folderPath_;
  return true;
}

void OpenSaveLogic::DoubleClickFolder(int index) {
  if (index < 0 || index >= static_cast<int>(folderEntries_.size())) return;
  SetFolderPath(folderEntries_[index].path);
}

void OpenSaveLogic::RefreshFiles() {
  fileNames_.clear();
  fileName_.clear();
  fileIndex_ = -1;
  for (const QString& name : files_.List(filePath_).files) {
    if (MatchesFilePattern(name, pattern_)) fileNames_.push_back(name);
  }
}

void OpenSaveLogic::SetFilePath(const QString& path) {
  if (path == filePath_) return;
  filePath_ = path;
  RefreshFiles();
  nameText_ = pattern_;
  SetDriveFromText(filePath_);
  SetFolderPath(filePath_);
}

void OpenSaveLogic::SetFilePattern(const QString& pattern) {
  if (pattern == pattern_) return;
  pattern_ = pattern;
  RefreshFiles();
  SetDriveFromText(filePath_);
  SetFolderPath(filePath_);
}

bool OpenSaveLogic::ApplyFileName(const QString& text) {
  if (text.isEmpty()) return false;
  const QString full = Resolve(text, filePath_);
  if (files_.IsFolder(full)) {
    if (files_.List(full).status != ChooserFileSystem::Listing::Ok) return false;
    SetFilePath(full);
    return true;
  }
  const qsizetype slash = text.lastIndexOf(u'/');
  const QString last = text.mid(slash + 1);
  const QString folder = slash < 0    ? filePath_
                         : slash == 0 ? QStringLiteral("/")
                                      : Resolve(text.left(slash), filePath_);
  if (last.isEmpty() || !files_.IsFolder(folder)) return false;
  const ChooserFileSystem::Listing listing = files_.List(folder);
  if (listing.status != ChooserFileSystem::Listing::Ok) return false;

  if (HasWildcard(last)) {
    SetFilePattern(last);
    SetFilePath(folder);
    return true;
  }
  // The name must be one the list shows in that folder: an exact name first, else one that differs
  // only in case, as the names are matched on the system the chooser comes from.
  QString match;
  for (const QString& name : listing.files) {
    if (!MatchesFilePattern(name, pattern_)) continue;
    if (name == last) {
      match = name;
      break;
    }
    if (match.isEmpty() && name.compare(last, Qt::CaseInsensitive) == 0) match = name;
  }
  if (match.isEmpty()) return false;
  SetFilePath(folder);
  DoubleClickFile(static_cast<int>(fileNames_.indexOf(match)));
  return true;
}

void OpenSaveLogic::SelectFile(int index) {
  if (index < 0 || index >= fileNames_.size()) return;
  fileIndex_ = index;
  fileName_ = fileNames_[index];
  nameText_ = fileName_;
}

void OpenSaveLogic::DoubleClickFile(int index) {
  if (index < 0 || index >= fileNames_.size()) return;
  fileIndex_ = index;
  fileName_ = fileNames_[index];
  Choose();
}

void OpenSaveLogic::Choose() {
  QString path = filePath_;
  if (!path.endsWith(u'/')) path += u'/';
  chosenPath_ = path + fileName_;
  if (!SaveMode()) chooserCancelled_ = 0;
  Close();
}

OpenSaveLogic::Search OpenSaveLogic::SearchFiles(const QString& text, QString& error) {
  if (text.isEmpty()) return Search::Nothing;
  const QString current = files_.CurrentFolder();
  const qsizetype slash = text.lastIndexOf(u'/');
  const QString last = text.mid(slash + 1);
  const QString folder = slash < 0    ? current
                         : slash == 0 ? QStringLiteral("/")
                                      : Resolve(text.left(slash), current);
  if (last.isEmpty()) return Search::Nothing;
  const ChooserFileSystem::Listing listing = files_.List(folder);
  if (listing.status == ChooserFileSystem::Listing::Missing) return Search::Nothing;
  if (listing.status == ChooserFileSystem::Listing::Failed) {
    error = QStringLiteral("%1: %2").arg(folder, listing.error);
    return Search::Failed;
  }
  for (const QString& name : listing.files) {
    if (MatchesFilePattern(name, last)) return Search::Found;
  }
  return Search::Nothing;
}

void OpenSaveLogic::Ok() {
  const QString text = nameText_;
  if (ApplyFileName(text)) return;
  QString error;
  switch (SearchFiles(text, error)) {
    case Search::Found:
      return;
    case Search::Failed:
      desktop_.Inform(error, platform::Desktop::Icon::Exclamation);
      return;
    case Search::Nothing:
      if (!SaveMode()) {
        desktop_.Inform(QStringLiteral("ファイルが存在しません。"),
                        platform::Desktop::Icon::Exclamation);
      } else {
        Close();
      }
      return;
  }
}

void OpenSaveLogic::Cancel() {
  chooserCancelled_ = 1;
  cancelled_ = true;
  Close();
}

void OpenSaveLogic::Close() {
  if (closed_) return;
  closed_ = true;
  if (onClose) onClose();
}

}  // namespace lampmeter
