// SPDX-License-Identifier: GPL-3.0-or-later
// A profile write of several entries at once, beside the system's routine of one entry a call.
#pragma once

#include <span>

namespace platform {

// One entry for WritePrivateProfileEntries, with the arguments of WritePrivateProfileStringA:
// CP932 texts, a NULL value removing the key and a NULL key the whole section.
struct ProfileEntry {
  const char* section = nullptr;
  const char* key = nullptr;
  const char* value = nullptr;
};

// Stores the entries in fileName, in their order, as one write under the rules of
// WritePrivateProfileStringA: the file then holds them all, or, when any of them cannot be stored
// or the file cannot be written (the whole would pass the largest size, a full disk), none, and
// is left as it was. True on success.
bool WritePrivateProfileEntries(std::span<const ProfileEntry> entries, const char* fileName);

}  // namespace platform
