// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a file may be trusted as code: nobody but root (and, where allowed, the user) could
// have put it where it is, as ssh checks its keys.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// Who may own the file and the folders above it.
enum class PlaceOwners {
  kRootOrUser,  // root or the real user: code that runs as that user anyway
  kRootOnly,    // root alone: code that runs with a right the user does not have
};

// Why a place is not trusted; empty `why` when it is.
struct PlaceRefusal {
  std::string why;   // e.g. "others may write the folder /opt/x (owner root, mode 0775)"
  std::string path;  // the file or folder at fault
  uid_t owner = 0;
  mode_t mode = 0;  // its permission bits, with the sticky and set-id bits
  bool Refused() const { return !why.empty(); }
};

// Checks path once its symbolic links are followed (resolved gets that path, the one to load):
// it must be a regular file, and it and every folder above it up to / must belong to one of the
// owners, with no write permission for group or others. A folder others may write counts when it
// is sticky (as /tmp): there nobody may take away or rename an entry that is not theirs, and the
// entry below is checked in turn.
PlaceRefusal CheckTrustedPlace(const std::string& path, PlaceOwners owners, std::string& resolved);

// "0755", "01777": a mode as chmod takes it.
std::string ModeText(mode_t mode);

}  // namespace platform
