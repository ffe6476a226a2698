// The profile routines over INI files on disk. Reads never cache: every call reads the file
// afresh. Writes replace the file atomically and are serialised between processes.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/ini_text.h"
#include "platform/unique_fd.h"
#include "platform/winapi.h"

namespace {

using Fd = platform::UniqueFd;

std::optional<std::string> ReadAll(int fd) {
  std::string data;
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return data;
    data.append(chunk, static_cast<size_t>(n));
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

// The file's text, or nothing when it cannot be opened or read.
std::optional<std::string> ReadProfileFile(const char* fileName) {
  if (fileName == nullptr) return std::nullopt;
  const std::string path = platform::AnsiPathToLocal(fileName);
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Ok()) return std::nullopt;
  return ReadAll(fd.Get());
}

std::optional<std::string_view> Find(const std::optional<std::string>& text, const char* section,
                                     const char* key) {
  if (!text || section == nullptr || key == nullptr) return std::nullopt;
  return platform::ini::Lookup(*text, section, key);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes text to a new file beside path and renames it over path, so that the file is always
// either the old or the new text in full. The new file takes the given mode.
bool ReplaceFile(const std::string& path, std::string_view text, mode_t mode) {
  const std::string folder = FolderOf(path);
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "/." + base + ".XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.Ok()) return false;
  const bool written = ::fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), text) &&
                       ::fsync(fd.Get()) == 0 && fd.Close();
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself lasts only once the folder is on disk.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Ok()) ::fsync(dir.Get());
  return true;
}

// Locks the file at path (creating it empty when missing) so that writers of one file take turns.
// A writer that waited may find that the one before it renamed a new file over the path; it then
// locks that one instead. Returns the locked descriptor and the file's status.
bool LockTarget(const std::string& path, Fd& fd, struct stat& locked) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fd.Reset(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.Ok()) return false;
    int r;
    while ((r = ::flock(fd.Get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0 || ::fstat(fd.Get(), &locked) != 0) return false;
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == locked.st_dev &&
        now.st_ino == locked.st_ino)
      return true;
  }
  return false;
}

}  // namespace

extern "C" {

int32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue,
                              const char* fileName) {
  const auto text = ReadProfileFile(fileName);
  const auto value = Find(text, section, key);
  return value ? platform::ini::ReadInt(*value) : defaultValue;
}

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultText,
                                  char* buffer, uint32_t size, const char* fileName) {
  if (buffer == nullptr || size == 0) return 0;
  const auto text = ReadProfileFile(fileName);
  const auto value = Find(text, section, key);
  const std::string_view result =
      value ? *value : std::string_view(defaultText != nullptr ? defaultText : "");
  const size_t count = std::min<size_t>(result.size(), size - 1);
  memcpy(buffer, result.data(), count);
  buffer[count] = '\0';
  return static_cast<uint32_t>(count);
}

int32_t WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                   const char* fileName) {
  if (section == nullptr || fileName == nullptr) return 0;
  const std::string path = platform::AnsiPathToLocal(fileName);
  if (path.empty()) return 0;

  Fd lock;
  struct stat st {};
  if (!LockTarget(path, lock, st)) return 0;
  // A linked profile file is replaced where the link points, so that the link and the file it
  // names both keep the new text (the rename would otherwise put a plain file over the link).
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    ::free(real);
  }
  // The rename would replace a read-only file as well; such a file is not to be written.
  if (::access(target.c_str(), W_OK) != 0) return 0;
  // Re-read under the lock, so that what another writer stored just before is kept.
  const auto old = ReadAll(lock.Get());
  if (!old) return 0;
  const std::string updated = platform::ini::Update(
      *old, section, key ? std::optional<std::string_view>(key) : std::nullopt,
      value ? std::optional<std::string_view>(value) : std::nullopt);
  if (updated == *old) return 1;
  return ReplaceFile(target, updated, st.st_mode & 07777) ? 1 : 0;
}

}  // extern "C"
