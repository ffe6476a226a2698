// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ravelio {

// Opens or creates the file first and judges it afterwards through the descriptor, so the checks
// apply to the very file that was opened, even if the path is changed meanwhile. Each refusal
// returns an empty descriptor, and the opened one is closed as its owner goes out of scope.
platform::UniqueFd OpenPrivateFile(const std::string& path, const PrivateFileWords& words,
                                   struct stat& info, std::string& error) {
  const auto fail = [&](const char* what, int why) {
    error = words.what + " " + path + " cannot be " + what + ": " + std::strerror(why) + ".";
    return platform::UniqueFd();
  };
  const auto refuse = [&](const char* why) {
    error = words.what + " " + path + " is refused: " + why + ".";
    return platform::UniqueFd();
  };
  // A FIFO or a device in the file's place would block the open, or be opened: refused below.
  platform::UniqueFd file(
      open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!file.Ok()) {
    const int why = errno;
    struct stat link {};
    // ELOOP can also come from too many links among the folders, so the path itself is looked at
    // before it is called a link.
    if (why == ELOOP && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return refuse("it is a symbolic link");
    }
    return fail("opened", why);
  }
  if (fstat(file.Get(), &info) != 0) return fail("examined", errno);
  if (!S_ISREG(info.st_mode)) return refuse("it is not a regular file");
  if (info.st_uid != getuid()) return refuse("another user owns it");
  // Write access is tested first: mode 0660 gets the othersWrite words, 0640 the othersRead ones.
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return refuse(words.othersWrite);
  if (info.st_mode & (S_IRWXG | S_IRWXO)) return refuse(words.othersRead);
  return file;
}

}  // namespace ravelio
