// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/open_save_logic.h"

#include <algorithm>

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

// A name as the lists show it, with its bytes.
struct Named {
  QString shown;
  QByteArray bytes;
};

// Names in the lists' order: by what they show, without regard to case, then exactly; names that
// show alike keep an order by their bytes.
std::vector<Named> Sorted(const QByteArrayList& names) {
  std::vector<Named> sorted;
  sorted.reserve(static_cast<size_t>(names.size()));
  for (const QByteArray& name : names) sorted.push_back({ShownName(name), name});
  std::sort(sorted.begin(), sorted.end(), [](const Named& a, const Named& b) {
    if (const int c = QString::compare(a.shown, b.shown, Qt::CaseInsensitive); c != 0) return c < 0;
    if (a.shown != b.shown) return a.shown < b.shown;
    return a.bytes < b.bytes;
  });
  return sorted;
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
                             QString& chosenPath, QByteArray& chosenFile, int16_t& chooserCancelled,
                             DriveFolders& driveFolders)
    : files_(files),
      desktop_(desktop),
      chosenPath_(chosenPath),
      chosenFile_(chosenFile),
      chooserCancelled_(chooserCancelled),
      driveFolders_(driveFolders) {}

void OpenSaveLogic::Open() {
  drives_ = files_.MountPoints();
  driveNames_.clear();
  for (const QByteArray& drive : drives_) driveNames_.push_back(ShownPath(drive));
  const QByteArray current = files_.CurrentFolder();
  Listing listing = files_.List(current);
  if (listing.status != Listing::Status::kOk) {
    TellUnreadable({current, listing.error});
    listing.folders.clear();
    listing.files.clear();
  }
  // An unreadable current folder still shows its path, so that a parent can be reached from it,
  // and its drive leads to that drive's root.
  MoveTo(current, listing, pattern_);
}

void OpenSaveLogic::TellUnreadable(const Unreadable& why) {
  desktop_.Inform(
      QStringLiteral("フォルダ %1 を読み込めません。\n%2").arg(ShownPath(why.folder), why.error),
      platform::Desktop::Icon::kExclamation);
}

QByteArray OpenSaveLogic::LocateFolder(const QString& text, const QByteArray& base) const {
  QByteArray at = text.startsWith(u'/') ? QByteArrayLiteral("/") : CleanPath(base);
  for (const QString& part : text.split(u'/', Qt::SkipEmptyParts)) {
    if (part == u"." || part == u"..") {
      at = CleanPath(JoinPath(at, part.toUtf8()));
      continue;
    }
    const QByteArray typed = JoinPath(at, part.toUtf8());
    if (!files_.IsFolder(typed)) {
      // Not a name of its own: the subfolder the folder list shows by that name, when there is
      // one (a CP932 name, a name shown with escapes).
      const Listing listing = files_.List(at);
      const auto same =
          std::find_if(listing.folders.begin(), listing.folders.end(),
                       [&](const QByteArray& name) { return ShownName(name) == part; });
      if (same != listing.folders.end()) {
        at = JoinPath(at, *same);
        continue;
      }
    }
    at = typed;
  }
  return at;
}

QByteArray OpenSaveLogic::DriveOfPath(const QByteArray& full) const {
  QByteArray best = QByteArrayLiteral("/");
  for (const QByteArray& drive : drives_) {
    const bool holds = full == drive || (full.startsWith(drive) &&
                                         (drive.endsWith('/') || full.at(drive.size()) == '/'));
    if (holds && drive.size() > best.size()) best = drive;
  }
  return best;
}

QString OpenSaveLogic::DriveOf(const QString& path) const {
  return ShownPath(DriveOfPath(LocateFolder(path, files_.CurrentFolder())));
}

QByteArray OpenSaveLogic::FolderOfDrive(const QByteArray& drive) {
  const QByteArray current = files_.CurrentFolder();
  QByteArray folder = drive;
  if (DriveOfPath(current) == drive) {
    folder = current;
  } else if (auto it = driveFolders_.last.find(drive); it != driveFolders_.last.end()) {
    folder = it->second;
  }
  // A remembered folder may have gone since; its nearest folder that is still there serves.
  while (folder != drive && folder != "/" && !files_.IsFolder(folder)) {
    folder = CleanPath(JoinPath(folder, ".."));
  }
  return folder;
}

// The lists follow one another: a new file list path gives the name field the pattern and sets
// the drive list and the folder list from it; a new folder list path moves the label and the
// process's current folder. Here each list takes its new value once, in that order, and the move
// ends when the folder list has been set; no list is set twice and the folder is read once.
void OpenSaveLogic::MoveTo(QByteArray folder, const Listing& listing, const QString& pattern) {
  const bool newPath = folder != filePath_;
  // Lists that show a folder which could not be read show it anew once it is read again.
  const bool reread = unreadable_;
  if (!newPath && pattern == pattern_ && !reread) return;

  unreadable_ = listing.status != Listing::Status::kOk;
  filePath_ = folder;
  pattern_ = pattern;
  ShowFiles(listing);
  if (newPath) nameText_ = pattern_;

  // A drive keeps the folder last shown on it; a move that crosses to another drive therefore
  // finds this folder as that drive's own and comes to rest on it.
  drive_ = DriveOfPath(folder);
  driveFolders_.last[drive_] = folder;

  if (folder == folderPath_ && !reread) return;
  ShowFolders(folder, listing);
  // A folder that is readable but cannot become current is still shown.
  files_.SetCurrentFolder(folder);
}

void OpenSaveLogic::ShowFiles(const Listing& listing) {
  fileNames_.clear();
  fileBytes_.clear();
  fileName_.clear();
  fileIndex_ = -1;
  for (const Named& file : Sorted(listing.files)) {
    if (!MatchesFilePattern(file.shown, pattern_)) continue;
    fileNames_.push_back(file.shown);
    fileBytes_.push_back(file.bytes);
  }
}

void OpenSaveLogic::ShowFolders(const QByteArray& folder, const Listing& listing) {
  folderPath_ = folder;
  folderEntries_.clear();
  folderEntries_.push_back({QByteArrayLiteral("/"), QStringLiteral("/"), 0, true});
  QByteArray along;
  int depth = 0;
  for (const QByteArray& part : folder.split('/')) {
    if (part.isEmpty()) continue;
    along += '/' + part;
    folderEntries_.push_back({along, ShownName(part), ++depth, true});
  }
  folderPathEntry_ = static_cast<int>(folderEntries_.size()) - 1;
  for (const Named& sub : Sorted(listing.folders)) {
    folderEntries_.push_back({JoinPath(folder, sub.bytes), sub.shown, depth + 1, false});
  }
}

void OpenSaveLogic::SetDrive(const QString& shown) {
  const qsizetype index = driveNames_.indexOf(shown);
  if (index < 0) return;
  const QByteArray drive = drives_[index];
  if (drive == drive_ && !unreadable_) return;
  QByteArray folder = drive == drive_ ? drive : FolderOfDrive(drive);
  Listing listing = files_.List(folder);
  // A folder of the drive that cannot be read (any more, or by its path, as one deeper than the
  // system's longest path) gives way to the drive's root.
  if (listing.status != Listing::Status::kOk && folder != drive) {
    folder = drive;
    listing = files_.List(folder);
  }
  if (listing.status != Listing::Status::kOk) {
    desktop_.Inform(QStringLiteral("ドライブ %1 を読み込めません。\n%2").arg(shown, listing.error),
                    platform::Desktop::Icon::kExclamation);
    return;
  }
  MoveTo(folder, listing, pattern_);
}

bool OpenSaveLogic::SetFolderPath(const QByteArray& path) {
  if (path == folderPath_ && !unreadable_) return true;
  const Listing listing = files_.List(path);
  if (listing.status != Listing::Status::kOk) {
    TellUnreadable({path, listing.error});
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
  Unreadable why;
  return Apply(text, why) == Applied::kYes;
}

OpenSaveLogic::Applied OpenSaveLogic::Apply(const QString& text, Unreadable& why) {
  if (text.isEmpty()) return Applied::kNo;
  const QByteArray full = LocateFolder(text, filePath_);
  if (files_.IsFolder(full)) {
    const Listing listing = files_.List(full);
    if (listing.status != Listing::Status::kOk) {
      why = {full, listing.error};
      return Applied::kUnreadable;
    }
    MoveTo(full, listing, pattern_);
    return Applied::kYes;
  }
  const qsizetype slash = text.lastIndexOf(u'/');
  const QString last = text.mid(slash + 1);
  const QByteArray folder = slash < 0    ? filePath_
                            : slash == 0 ? QByteArrayLiteral("/")
                                         : LocateFolder(text.left(slash), filePath_);
  if (last.isEmpty() || !files_.IsFolder(folder)) return Applied::kNo;
  const Listing listing = files_.List(folder);
  if (listing.status != Listing::Status::kOk) {
    why = {folder, listing.error};
    return Applied::kUnreadable;
  }

  if (HasWildcard(last)) {
    MoveTo(folder, listing, last);
    return Applied::kYes;
  }
  // The name must be one the list shows in that folder: as shown exactly first (of names that
  // show alike, the selected one, else the one whose bytes are the text's own), else one that
  // differs only in case, since the chooser takes a typed name without regard to case.
  const QByteArray typed = last.toUtf8();
  const bool selectedHere =
      folder == filePath_ && fileIndex_ >= 0 && fileNames_[fileIndex_] == last;
  const QByteArray preferred = selectedHere ? fileName_ : typed;
  const std::vector<Named> files = Sorted(listing.files);
  const Named* exact = nullptr;
  const Named* folded = nullptr;
  for (const Named& name : files) {
    if (!MatchesFilePattern(name.shown, pattern_)) continue;
    if (name.shown == last) {
      if (!exact || name.bytes == preferred) exact = &name;
    } else if (!folded && name.shown.compare(last, Qt::CaseInsensitive) == 0) {
      folded = &name;
    }
  }
  const QByteArray match = exact ? exact->bytes : folded ? folded->bytes : QByteArray();
  if (match.isEmpty()) return Applied::kNo;
  MoveTo(folder, listing, pattern_);
  // A file that came after the list was last filled is shown now, so that it can be chosen.
  if (!fileBytes_.contains(match)) ShowFiles(listing);
  DoubleClickFile(static_cast<int>(fileBytes_.indexOf(match)));
  return Applied::kYes;
}

void OpenSaveLogic::SelectFile(int index) {
  if (index < 0 || index >= fileNames_.size()) return;
  fileIndex_ = index;
  fileName_ = fileBytes_[index];
  nameText_ = fileNames_[index];
}

void OpenSaveLogic::DoubleClickFile(int index) {
  if (index < 0 || index >= fileNames_.size()) return;
  fileIndex_ = index;
  fileName_ = fileBytes_[index];
  Choose();
}

void OpenSaveLogic::Choose() {
  chosenFile_ = JoinPath(filePath_, fileName_);
  chosenPath_ = ShownPath(chosenFile_);
  if (!SaveMode()) chooserCancelled_ = 0;
  Close();
}

OpenSaveLogic::Search OpenSaveLogic::SearchFiles(const QString& text, Unreadable& why) {
  if (text.isEmpty()) return Search::kNothing;
  const QByteArray current = files_.CurrentFolder();
  const qsizetype slash = text.lastIndexOf(u'/');
  const QString last = text.mid(slash + 1);
  const QByteArray folder = slash < 0    ? current
                            : slash == 0 ? QByteArrayLiteral("/")
                                         : LocateFolder(text.left(slash), current);
  if (last.isEmpty()) return Search::kNothing;
  const Listing listing = files_.List(folder);
  if (listing.status == Listing::Status::kMissing) return Search::kNothing;
  if (listing.status == Listing::Status::kFailed) {
    why = {folder, listing.error};
    return Search::kFailed;
  }
  for (const QByteArray& name : listing.files) {
    if (MatchesFilePattern(ShownName(name), last)) return Search::kFound;
  }
  return Search::kNothing;
}

QByteArray OpenSaveLogic::OtherNamed(const QString& text) {
  const qsizetype slash = text.lastIndexOf(u'/');
  const QString last = text.mid(slash + 1);
  if (last.isEmpty()) return {};
  const QByteArray current = files_.CurrentFolder();
  const QByteArray folder = slash < 0    ? current
                            : slash == 0 ? QByteArrayLiteral("/")
                                         : LocateFolder(text.left(slash), current);
  // A name the list showed is the bytes it showed; the selected one first, of names alike.
  QByteArray name = last.toUtf8();
  if (folder == filePath_) {
    if (fileIndex_ >= 0 && fileNames_[fileIndex_] == last) {
      name = fileName_;
    } else if (const qsizetype shown = fileNames_.indexOf(last); shown >= 0) {
      name = fileBytes_[shown];
    }
  }
  const QByteArray path = JoinPath(folder, name);
  return files_.IsOther(path) ? path : QByteArray();
}

void OpenSaveLogic::TakeName() {
  const QString text = nameText_;
  Unreadable why;
  switch (Apply(text, why)) {
    case Applied::kYes:
      return;
    case Applied::kUnreadable:
      TellUnreadable(why);
      return;
    case Applied::kNo:
      break;
  }
  switch (SearchFiles(text, why)) {
    case Search::kFound:
      return;
    case Search::kFailed:
      TellUnreadable(why);
      return;
    case Search::kNothing:
      // A listed file that has become a FIFO or a link to a device since is there all the same:
      // it is refused as the loader refuses it, not reported missing.
      if (const QByteArray other = OtherNamed(text); !SaveMode() && !other.isEmpty()) {
        desktop_.Inform(QStringLiteral("ファイルを開けません") + u'\n' + ShownPath(other),
                        platform::Desktop::Icon::kExclamation);
      } else if (!SaveMode()) {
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
