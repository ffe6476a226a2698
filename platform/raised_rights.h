// SPDX-License-Identifier: GPL-3.0-or-later
// A process started with raised rights: a setuid or setgid program, or one with file capabilities
// (what the kernel tells a program as AT_SECURE). Whoever starts it sets its environment, so such
// a process takes from there no file or library to load and no path to write. The inline part is
// header-only, so that Ravelio.DLL can use it without linking the platform layer.
#pragma once

#include <stdlib.h>
#include <sys/auxv.h>

#include <span>
#include <string>
#include <string_view>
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

// Set by a program that took I/O ports with a right at its start and then gave the right up
// (UseRightsAtStart): the ports it holds ("0x40,0x378"), for its port library, which can no
// longer ask the kernel for them. Only the program itself sets it: a caller's value is removed
// with the other settings a process with raised rights does not keep.
inline constexpr char kPortsTakenAtStart[] = "RAVELIO_IOPORTS_TAKEN";

// The variables a process with raised rights keeps (besides LC_*): each names no file or library
// to load and no path to write (the window system's display, the locale, the choice among
// built-in backends, Qt's scaling and accessibility). The user's guide lists the same.
std::span<const std::string_view> KeptSettings();

// Whether a process with raised rights keeps the environment variable `name` with `value`: one
// of KeptSettings, or LC_*, whose value opens no file or connection by itself (QT_QPA_PLATFORM
// only a plain xcb, wayland or offscreen; DBUS_SESSION_BUS_ADDRESS only a unix:path= or
// unix:abstract= address).
bool KeptWithRaisedRights(std::string_view name, std::string_view value);

// Cuts the environment down to the variables and values KeptWithRaisedRights keeps, sets HOME to
// the user's home from the password database and XDG_RUNTIME_DIR to /run/user/UID where that folder
// is the user's own (and unsets them otherwise). Returns the names of the variables it removed,
// sorted.
std::vector<std::string> KeepOnlySettingsForRaisedRights();

}  // namespace platform
