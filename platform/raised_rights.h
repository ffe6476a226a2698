// SPDX-License-Identifier: GPL-3.0-or-later
// A process started with raised rights: a setuid or setgid program, or one with file capabilities
// (what the kernel tells a program as AT_SECURE). Whoever starts it sets its environment, so such
// a process takes from there no file or library to load and no path to write. The inline part is
// header-only, so that Ravelio.DLL can use it without linking the platform layer.
#pragma once

#include <stdlib.h>
#include <sys/auxv.h>

#include <string>
#include <vector>

namespace platform {

inline bool RaisedRights() {
  return getauxval(AT_SECURE) != 0;
}

// The environment's value of a setting that names a file or a folder; nullptr, as if unset, in a
// process with raised rights.
inline const char* PathSetting(const char* name) {
  return secure_getenv(name);
}

// Whether the environment variable `name` is one a process with raised rights keeps: it names no
// file or library to load and no path to write (the window system's display, the locale, the
// choice among built-in backends, Qt's scaling and accessibility).
bool KeptWithRaisedRights(const std::string& name);

// Cuts the environment down to the variables KeptWithRaisedRights keeps, sets HOME to the user's
// home from the password database and XDG_RUNTIME_DIR to /run/user/UID where that folder is the
// user's own (and unsets them otherwise). Returns the names of the variables it removed, sorted.
std::vector<std::string> KeepOnlySettingsForRaisedRights();

}  // namespace platform
