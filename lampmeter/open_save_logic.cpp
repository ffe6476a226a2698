// SPDX-License-Identifier: GPL-3.0-or-later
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

using Listing = ChooserFileSystem::Listing;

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
  const Listing listing = files_.List(current);
  if (listing.status == Listing::Status::kOk) {
    MoveTo(current, listing, pattern_);
    return;
  }
  desktop_.Inform(QStringLiteral("フォルダ %1 を読み込めません。\n%2").arg(current, listing.error),
                  platform::Desktop::Icon::kExclamation);
  // An unreadable current folder still shows its path, so that a parent can be reached from it.
  MoveTo(current, Listing{}, pattern_);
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

// The lists follow one another: a new file list path gives the name field the pattern and sets
// the drive list and the folder list from it; a new folder list path moves the label and the
// process's current folder. Here each list takes its new value once, in that order, and the move
// ends when the folder list has been set; no list is set twice and the folder is read once.
void OpenSaveLogic::MoveTo(QString folder, const Listing& listing, const QString& pattern) {
  const bool newPath = folder != filePath_;
  if (!newPath && pattern == pattern_) return;

  filePath_ = folder;
  pattern_ = pattern;
  ShowFiles(listing);
  if (newPath) nameText_ = pattern_;

  // A drive keeps the folder last shown on it; a move that crosses to another drive therefore
  // finds this folder as that drive's own and comes to rest on it.
  drive_ = DriveOf(folder);
  driveFolders_.last[drive_] = folder;

  if (folder == folderPath_) return;
  ShowFolders(folder, listing);
  folderLabel_ = folder;
  // A folder that is readable but cannot become current is still shown.
  files_.SetCurrentFolder(folder);
}

void OpenSaveLogic::ShowFiles(const Listing& listing) {
  fileNames_.clear();
  fileName_.clear();
  fileIndex_ = -1;
  for (const QString& name : listing.files) {
    if (MatchesFilePattern(name, pattern_)) fileNames_.push_back(name);
  }
}

void OpenSaveLogic::ShowFolders(const QString& folder, const Listing& listing) {
  folderPath_ = folder;
  folderEntries_.clear();
  QString along;
  int depth = 0;
  for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
    if (along.isEmpty())
      folderEntries_.push_back({QStringLiteral("/"), QStringLiteral("/"), 0, true});
    along += u'/' + part;
    folderEntries_.push_back({along, part, ++depth, true});
  }
  if (folderEntries_.empty())
    folderEntries_.push_back({QStringLiteral("/"), QStringLiteral("/"), 0, true});
  for (const QString& sub : listing.folders) {
    folderEntries_.push_back({Resolve(sub, folder), sub, depth + 1, false});
  }
}

void OpenSaveLogic::SetDrive(const QString& drive) {
  if (drive == drive_) return;
  const QString folder = FolderOfDrive(drive);
  const Listing listing = files_.List(folder);
  if (listing.status != Listing::Status::kOk) {
    desktop_.Inform(QStringLiteral("ドライブ %1 を読み込めません。\n%2").arg(drive, listing.error),
                    platform::Desktop::Icon::kExclamation);
    return;
  }
  MoveTo(folder, listing, pattern_);
}

bool OpenSaveLogic::SetFolderPath(const QString& path) {
  if (path == folderPath_) return true;
  const Listing listing = files_.List(path);
  if (listing.status != Listing::Status::kOk) {
    desktop_.Inform(QStringLiteral("フォルダ %1 を読み込めません。\n%2").arg(path, listing.error),
                    platform::Desktop::Icon::kExclamation);
    return false;
  }
  MoveTo(path, listing, pattern_);
  return true;
}

void OpenSaveLogic::DoubleClickFolder(int index) {
  if (index < 0 || index >= static_cast<int>(folderEntries_.size())) return;
  SetFolderPath(folderEntries_[index].path);
}

void OpenSaveLogic::SetFilePattern(const QString& pattern) {
  if (pattern == pattern_) return;
  MoveTo(filePath_, files_.List(filePath_), pattern);
}

bool OpenSaveLogic::ApplyFileName(const QString& text) {
  if (text.isEmpty()) return false;
  const QString full = Resolve(text, filePath_);
  if (files_.IsFolder(full)) {
    const Listing listing = files_.List(full);
    if (listing.status != Listing::Status::kOk) return false;
    MoveTo(full, listing, pattern_);
    return true;
  }
  const qsizetype slash = text.lastIndexOf(u'/');
  const QString last = text.mid(slash + 1);
  const QString folder = slash < 0    ? filePath_
                         : slash == 0 ? QStringLiteral("/")
                                      : Resolve(text.left(slash), filePath_);
  if (last.isEmpty() || !files_.IsFolder(folder)) return false;
  const Listing listing = files_.List(folder);
  if (listing.status != Listing::Status::kOk) return false;

  if (HasWildcard(last)) {
    MoveTo(folder, listing, last);
    return true;
  }
  // The name must be one the list shows in that folder: an exact name first, else one that differs
  // only in case, since the chooser takes a typed name without regard to case.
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
  MoveTo(folder, listing, pattern_);
  // A file that came after the list was last filled is shown now, so that it can be chosen.
  if (!fileNames_.contains(match)) ShowFiles(listing);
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
  if (text.isEmpty()) return Search::kNothing;
  const QString current = files_.CurrentFolder();
  const qsizetype slash = text.lastIndexOf(u'/');
  const QString last = text.mid(slash + 1);
  const QString folder = slash < 0    ? current
                         : slash == 0 ? QStringLiteral("/")
                                      : Resolve(text.left(slash), current);
  if (last.isEmpty()) return Search::kNothing;
  const ChooserFileSystem::Listing listing = files_.List(folder);
  if (listing.status == ChooserFileSystem::Listing::Status::kMissing) return Search::kNothing;
  if (listing.status == ChooserFileSystem::Listing::Status::kFailed) {
    error = QStringLiteral("%1: %2").arg(folder, listing.error);
    return Search::kFailed;
  }
  for (const QString& name : listing.files) {
    if (MatchesFilePattern(name, last)) return Search::kFound;
  }
  return Search::kNothing;
}

void OpenSaveLogic::TakeName() {
  const QString text = nameText_;
  if (ApplyFileName(text)) return;
  QString error;
  switch (SearchFiles(text, error)) {
    case Search::kFound:
      return;
    case Search::kFailed:
      desktop_.Inform(error, platform::Desktop::Icon::kExclamation);
      return;
    case Search::kNothing:
      if (!SaveMode()) {
        desktop_.Inform(QStringLiteral("ファイルが存在しません。"),
                        platform::Desktop::Icon::kExclamation);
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
