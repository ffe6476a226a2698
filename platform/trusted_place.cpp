// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trusted_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::string OwnerText(uid_t owner) {
  // A number, not a name: this runs before a program with a right has given it up, when no
  // name service should be asked.
  return owner == 0 ? std::string("root") : "uid " + std::to_string(owner);
}

PlaceRefusal Refuse(const std::string& what, const std::string& path, const struct stat& info) {
  PlaceRefusal refusal;
  refusal.path = path;
  refusal.owner = info.st_uid;
  refusal.mode = info.st_mode & 07777;
  refusal.why =
      what + " (owner " + OwnerText(info.st_uid) + ", mode " + ModeText(info.st_mode) + ")";
  return refusal;
}

}  // namespace

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

PlaceRefusal CheckTrustedPlace(const std::string& path, PlaceOwners owners, std::string& resolved) {
  PlaceRefusal refusal;
  refusal.path = path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) {
    refusal.why = std::strerror(errno);
    return refusal;
  }
  resolved = real;
  std::free(real);
  const uid_t user = getuid();
  const auto ownerOk = [&](const struct stat& info) {
    return info.st_uid == 0 || (owners == PlaceOwners::kRootOrUser && info.st_uid == user);
  };
  const char* const notOwned =
      owners == PlaceOwners::kRootOnly ? "root does not own " : "another user owns ";
  struct stat info {};
  if (stat(resolved.c_str(), &info) != 0) {
    refusal.why = std::strerror(errno);
    return refusal;
  }
  if (!S_ISREG(info.st_mode)) {
    refusal.why = "it is not a regular file";
    return refusal;
  }
  if (!ownerOk(info)) return Refuse(std::string(notOwned) + "it", resolved, info);
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return Refuse("others may write it", resolved, info);
  std::string folder = resolved;
  while (folder.size() > 1) {
    // The path is absolute: its first character is the root's slash, which stays.
    const std::size_t slash = folder.find_last_of('/');
    folder.resize(slash == 0 ? 1 : slash);
    if (stat(folder.c_str(), &info) != 0) {
      refusal.path = folder;
      refusal.why = folder + ": " + std::strerror(errno);
      return refusal;
    }
    if (!ownerOk(info)) return Refuse(notOwned + ("the folder " + folder), folder, info);
    // Group-writable counts as others: a group may hold someone else.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX))
      return Refuse("others may write the folder " + folder, folder, info);
  }
  return {};
}

}  // namespace platform
