// SPDX-License-Identifier: GPL-3.0-or-later
// The profile routines over INI files on disk. Reads never cache: every call reads the file
// afresh. Writes replace the file atomically where they can and are serialised between processes.
// Only regular files are profile files: a FIFO, a device or a socket reads as missing and is never
// written. A profile the user may neither write nor create is redirected to a per-user copy under
// $XDG_CONFIG_HOME/orvald/VirtualStore.
#include "platform/profile.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "platform/codepage.h"
#include "platform/ini_text.h"
#include "platform/raised_rights.h"
#include "platform/unique_fd.h"
#include "platform/winapi.h"

namespace {

using Fd = platform::UniqueFd;
using Entries = std::span<const platform::ProfileEntry>;

// A profile file larger than this is not read whole. Every call reads its file afresh and a
// program reads several keys as it starts, so one read must stay short: at this size it takes
// some tens of milliseconds even for a text of nothing but line ends. That is four times the 1 MB
// the largest profile files in real use reach; a file of gigabytes (a log or a disk image under
// the wrong name) is turned away at once instead of being read into memory.
constexpr off_t kMostProfileBytes = 4 << 20;

// True the first time it is asked for path in told: each message is said once per file and
// process.
bool FirstTime(std::set<std::string>& told, const std::string& path) {
  static std::mutex lock;
  const std::lock_guard<std::mutex> hold(lock);
  return told.insert(path).second;
}

// Says once per file and process that the file is too large to be a profile file.
void TellTooLarge(const std::string& path, off_t size) {
  static std::set<std::string> told;
  if (!FirstTime(told, path)) return;
  fprintf(stderr,
          "%s: %lld bytes, more than the %lld bytes (4 MiB) a profile file may have; it is "
          "neither read nor written, and the program uses its defaults.\n",
          path.c_str(), static_cast<long long>(size), static_cast<long long>(kMostProfileBytes));
}

// Says once per file and process that a write was refused because the file would grow past what
// the next read takes: a file that was read can always be read again.
void TellWouldBeTooLarge(const std::string& path, size_t size) {
  static std::set<std::string> told;
  if (!FirstTime(told, path)) return;
  fprintf(stderr,
          "%s: the write would make it %llu bytes, more than the %lld bytes (4 MiB) a profile "
          "file may have; it was not written and is left as it was.\n",
          path.c_str(), static_cast<unsigned long long>(size),
          static_cast<long long>(kMostProfileBytes));
}

// The whole text of the open profile file at path; nothing when it cannot be read, and nothing
// with errno EFBIG, after one line on standard error, when it is too large to be a profile file.
std::optional<std::string> ReadAll(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  const auto tooLarge = [&](off_t size) {
    TellTooLarge(path, size);
    errno = EFBIG;
    return std::nullopt;
  };
  if (st.st_size > kMostProfileBytes) return tooLarge(st.st_size);
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return data;
    data.append(chunk, static_cast<size_t>(n));
    // A file that grows while it is read is not followed past the limit either.
    if (data.size() > static_cast<size_t>(kMostProfileBytes))
      return tooLarge(static_cast<off_t>(data.size()));
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool Flock(int fd, int operation) {
  int r;
  while ((r = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return r == 0;
}

// Opens path without ever blocking in open() (a FIFO with no writer, a terminal) and keeps the
// descriptor only when it is a regular file; the check is on the descriptor, so nothing can be
// swapped in between. A name that is plainly no regular file is not opened at all, so that
// devices feel no open either.
Fd OpenRegular(const std::string& path, int flags, mode_t mode = 0) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return Fd();
  }
  Fd fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (!fd.Ok()) return fd;
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return Fd();
  }
  return fd;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Failures that mean "not allowed here" rather than "broken": these send a write to the user's
// own copy of the file.
bool IsRefusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// The per-user configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config; empty when there is no home either. With raised rights the variables do not count:
// the home is the password database's.
std::string ConfigHome() {
  const char* xdg = platform::PathSetting("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = platform::PathSetting("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.config";
}

// Where writes to path go when path may be neither written nor created: the folder
// VirtualStore of the user's configuration followed by path made absolute.
std::string VirtualStorePath(const std::string& path) {
  const std::string config = ConfigHome();
  if (config.empty()) return {};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return {};
  return config + "/orvald/VirtualStore" + absolute.lexically_normal().string();
}

// The file that reads of path take: the user's redirected copy when one exists.
std::string ReadSource(const std::string& path) {
  const std::string redirected = VirtualStorePath(path);
  return !redirected.empty() && IsRegularFile(redirected) ? redirected : path;
}

// The file's text, or nothing when it is missing, no regular file, or cannot be read.
std::optional<std::string> ReadProfileFile(const char* fileName) {
  if (fileName == nullptr) return std::nullopt;
  const std::string path = platform::AnsiPathToLocal(fileName);
  if (path.empty()) return std::nullopt;
  const std::string source = ReadSource(path);
  Fd fd = OpenRegular(source, O_RDONLY);
  if (!fd.Ok()) return std::nullopt;
  // A writer that has to rewrite a file in place holds the lock meanwhile. A file system that
  // has no locks is read all the same.
  Flock(fd.Get(), LOCK_SH);
  return ReadAll(fd.Get(), source);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The one name a new text has between being written and taking the file's place. Writers of a
// file take turns under its lock, so whoever holds the lock and finds this name is looking at
// what a killed writer left, and removes it.
std::string TemporaryName(const std::string& target) {
  return FolderOf(target) + "/." + BaseOf(target) + ".orvald-new";
}

enum class Outcome { kOk, kFailed, kRefused };

Outcome FailureFrom(int error) {
  return IsRefusal(error) ? Outcome::kRefused : Outcome::kFailed;
}

// Gives the new file the owner, group and mode of the file it replaces. False when that cannot
// be done (only root may give a file away).
bool TakeOver(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0)
    return false;
  // After the chown, which clears set-id bits.
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

enum class Replaced { kYes, kNoRoom, kFailed };

// Writes text into a new file beside target and renames it over target, so that the file is
// always either the old or the new text in full, and takes over owner, group and mode. NoRoom
// when the folder takes no new file or the new file cannot keep the old one's owner.
Replaced ReplaceFile(const std::string& target, std::string_view text, const struct stat& old) {
  const std::string folder = FolderOf(target);
  const std::string temp = TemporaryName(target);
  // Unnamed until it is whole, where the file system allows: a writer killed before the link
  // leaves nothing behind. Else, or without /proc to link it by, under the temporary name.
  for (const bool named : {false, true}) {
    Fd fd(named ? ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                : ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd.Ok()) {
      if (!named && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) continue;
      return IsRefusal(errno) || errno == EEXIST ? Replaced::kNoRoom : Replaced::kFailed;
    }
    const auto discard = [&](Replaced why) {
      if (named) ::unlink(temp.c_str());
      return why;
    };
    if (!TakeOver(fd.Get(), old)) return discard(Replaced::kNoRoom);
    if (!WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0) return discard(Replaced::kFailed);
    if (!named) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == ENOENT) continue;
        // EEXIST: something the lock holder could not remove (another user's file in a shared
        // folder) sits on the temporary name; the file is then updated in place instead.
        return IsRefusal(errno) || errno == EEXIST ? Replaced::kNoRoom : Replaced::kFailed;
      }
    }
    if (!fd.Close() || ::rename(temp.c_str(), target.c_str()) != 0) {
      ::unlink(temp.c_str());
      return Replaced::kFailed;
    }
    // The rename itself lasts only once the folder is on disk.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Ok()) ::fsync(dir.Get());
    return Replaced::kYes;
  }
  return Replaced::kFailed;
}

// Rewrites the locked file itself. Atomicity is given up here: this serves only a file whose
// folder takes no new file, whose owner a new file could not keep, or that has other hard links
// a rename would cut off; updating it in place is the only way to update it at all. Readers of
// the suite wait for the lock, so only a writer killed half-way can leave a torn file. Room for
// the whole new text is reserved before its first byte lands, so that a full disk leaves the file
// as it was instead of stopping the write half-way. (A copy-on-write file system may still run
// out of room while overwriting blocks it had reserved.)
Outcome RewriteInPlace(const std::string& target, std::string_view text, const struct stat& old) {
  // Read and write: where the file system cannot reserve blocks itself, the C library does it by
  // reading and writing one byte of each block.
  Fd fd = OpenRegular(target, O_RDWR);
  if (!fd.Ok()) return FailureFrom(errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || st.st_dev != old.st_dev || st.st_ino != old.st_ino)
    return Outcome::kFailed;
  if (!text.empty() && ::posix_fallocate(fd.Get(), 0, static_cast<off_t>(text.size())) != 0) {
    // What the reservation got before it failed lies past the old end: cut it off again.
    struct stat now {};
    if (::fstat(fd.Get(), &now) == 0 && now.st_size > old.st_size)
      (void)!::ftruncate(fd.Get(), old.st_size);
    return Outcome::kFailed;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        ::pwrite(fd.Get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailureFrom(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd.Get(), static_cast<off_t>(text.size())) != 0 || ::fsync(fd.Get()) != 0)
    return Outcome::kFailed;
  return fd.Close() ? Outcome::kOk : Outcome::kFailed;
}

// Locks the file at path (creating it empty when missing, which made tells) so that writers of
// one file take turns. A writer that waited may find that the one before it renamed a new file
// over the path, or removed the file it had made; it then locks what the path names now.
// Returns the locked descriptor and the file's status.
Outcome LockTarget(const std::string& path, Fd& fd, struct stat& locked, bool& made) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    made = false;
    fd = OpenRegular(path, O_RDONLY);
    if (!fd.Ok() && errno == ENOENT) {
      fd = OpenRegular(path, O_RDONLY | O_CREAT | O_EXCL, 0666);
      made = fd.Ok();
      // EEXIST: another writer made it meanwhile, or a link names a file yet to be made.
      if (!fd.Ok() && errno == EEXIST) fd = OpenRegular(path, O_RDONLY | O_CREAT, 0666);
    }
    if (!fd.Ok()) return FailureFrom(errno);
    if (!Flock(fd.Get(), LOCK_EX) || ::fstat(fd.Get(), &locked) != 0) return Outcome::kFailed;
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == locked.st_dev &&
        now.st_ino == locked.st_ino)
      return Outcome::kOk;
  }
  return Outcome::kFailed;
}

// A write that made the file and then failed takes it away again, so that a full disk leaves no
// empty file behind. Only while the path still names that file, and the file is still empty.
void RemoveMadeFile(const std::string& path, int lockedFd, const struct stat& locked) {
  struct stat now {};
  struct stat named {};
  if (::fstat(lockedFd, &now) == 0 && now.st_size == 0 && ::lstat(path.c_str(), &named) == 0 &&
      named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
    ::unlink(path.c_str());
}

// The write itself, under the lock of the file at path, whose status is st: the entries, in their
// order, go into the file's text, which then replaces the file once. seed, when given, is the text
// a file that is still empty starts from: the original of a redirected copy.
Outcome StoreEntries(const std::string& path, const Fd& lock, const struct stat& st,
                     Entries entries, const std::optional<std::string>& seed) {
  // A linked profile file is replaced where the link points, so that the link and the file it
  // names both keep the new text (the rename would otherwise put a plain file over the link).
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    ::free(real);
  }
  // A file nobody may write is not to be written, by root either, and not to be copied aside.
  if ((st.st_mode & 0222) == 0) return Outcome::kFailed;
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return FailureFrom(errno);
  ::unlink(TemporaryName(target).c_str());

  // Re-read under the lock, so that what another writer stored just before is kept.
  std::optional<std::string> old = ReadAll(lock.Get(), path);
  if (!old) return Outcome::kFailed;
  const bool seeded = seed && old->empty() && !seed->empty();
  if (seeded) old = seed;
  std::string updated = *old;
  for (const platform::ProfileEntry& entry : entries) {
    const auto given = [](const char* text) {
      return text ? std::optional<std::string_view>(text) : std::nullopt;
    };
    updated = platform::ini::Update(updated, entry.section, given(entry.key), given(entry.value));
  }
  if (updated == *old && !seeded) return Outcome::kOk;
  if (updated.size() > static_cast<size_t>(kMostProfileBytes)) {
    TellWouldBeTooLarge(target, updated.size());
    return Outcome::kFailed;
  }

  if (st.st_nlink == 1) {
    switch (ReplaceFile(target, updated, st)) {
      case Replaced::kYes:
        return Outcome::kOk;
      case Replaced::kFailed:
        return Outcome::kFailed;
      case Replaced::kNoRoom:
        break;
    }
  }
  return RewriteInPlace(target, updated, st);
}

// Stores the entries in the file at path. A file the write made is gone again when the write
// fails.
Outcome WriteProfile(const std::string& path, Entries entries,
                     const std::optional<std::string>& seed) {
  Fd lock;
  struct stat st {};
  bool made = false;
  if (const Outcome locked = LockTarget(path, lock, st, made); locked != Outcome::kOk)
    return locked;
  const Outcome stored = StoreEntries(path, lock, st, entries, seed);
  if (made && stored != Outcome::kOk) RemoveMadeFile(path, lock.Get(), st);
  return stored;
}

// Makes the folders of path that are missing, private to the user.
bool MakeFoldersFor(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue,
                              const char* fileName) {
  if (section == nullptr || key == nullptr) return defaultValue;
  const auto text = ReadProfileFile(fileName);
  if (!text) return defaultValue;
  const auto value = platform::ini::Lookup(*text, section, key);
  return value ? platform::ini::ReadInt(*value, defaultValue) : defaultValue;
}

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultText,
                                  char* buffer, uint32_t size, const char* fileName) {
  if (buffer == nullptr || size == 0) return 0;
  std::optional<std::string> text;
  std::optional<std::string_view> value;
  if (section != nullptr && key != nullptr) {
    text = ReadProfileFile(fileName);
    if (text) value = platform::ini::Lookup(*text, section, key);
  }
  const std::string_view result =
      value ? *value : platform::ini::TrimTrailingBlanks(defaultText != nullptr ? defaultText : "");
  const size_t count = platform::ini::FittingLength(result, size);
  memcpy(buffer, result.data(), count);
  buffer[count] = '\0';
  return static_cast<uint32_t>(count);
}

int32_t WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                   const char* fileName) {
  const platform::ProfileEntry entry{section, key, value};
  return platform::WritePrivateProfileEntries(Entries(&entry, 1), fileName) ? 1 : 0;
}

}  // extern "C"

namespace platform {

bool WritePrivateProfileEntries(std::span<const ProfileEntry> entries, const char* fileName) {
  if (fileName == nullptr) return false;
  bool removalsOnly = true;
  for (const ProfileEntry& entry : entries) {
    if (entry.section == nullptr) return false;
    // A value that would read back as something else, or not at all, is not stored.
    if (entry.key != nullptr && entry.value != nullptr &&
        !ini::Storable(entry.section, entry.key, entry.value))
      return false;
    removalsOnly = removalsOnly && (entry.key == nullptr || entry.value == nullptr);
  }
  const std::string path = AnsiPathToLocal(fileName);
  if (path.empty()) return false;

  // Once redirected, the user's copy is the file: reads take it, so writes must go there too.
  const std::string redirected = VirtualStorePath(path);
  if (!redirected.empty() && IsRegularFile(redirected))
    return WriteProfile(redirected, entries, std::nullopt) == Outcome::kOk;

  // Removing from a file that is not there is done already; it makes no file.
  struct stat st {};
  if (removalsOnly && ::stat(path.c_str(), &st) != 0 && errno == ENOENT) return true;

  const Outcome here = WriteProfile(path, entries, std::nullopt);
  if (here != Outcome::kRefused || redirected.empty()) return here == Outcome::kOk;
  // The copy starts as the original, so that the entries it had stay readable.
  std::optional<std::string> original;
  if (Fd fd = OpenRegular(path, O_RDONLY); fd.Ok()) {
    original = ReadAll(fd.Get(), path);
    // A file too large to read is not copied aside either: it stays alone, as it would here.
    if (!original && errno == EFBIG) return false;
  }
  if (!MakeFoldersFor(redirected)) return false;
  return WriteProfile(redirected, entries, original) == Outcome::kOk;
}

}  // namespace platform
