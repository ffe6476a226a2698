// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/raised_rights.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

extern char** environ;

namespace platform {

namespace {

// Each names no file to load or write: it connects to the user's own display or session bus,
// picks the language, chooses among what is built in or installed by root, or sets a number.
constexpr std::string_view kKept[] = {
    // The window system and the session: where the windows go, X's cookie (read), the desktop.
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
    "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS",
    // The language; the C library itself refuses a locale name that is a path.
    "LANG", "LANGUAGE",
    // The suite's own: the keyboard's subtype, a number; the choice among the built-in backends.
    "KEYBOARD_SUBTYPE", "RAVELIO_BACKEND",
    // Qt: the platform plugin among those installed, scaling, accessibility, input method, style.
    "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
    "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI", "QT_ACCESSIBILITY",
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_IM_MODULE", "XMODIFIERS", "QT_STYLE_OVERRIDE",
    "QT_XCB_NO_MITSHM", "QT_LOGGING_RULES"};

std::string UserRuntimeFolder() {
  const std::string folder = "/run/user/" + std::to_string(getuid());
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0)
    return {};
  return folder;
}

}  // namespace

std::span<const std::string_view> KeptSettings() {
  return kKept;
}

bool KeptWithRaisedRights(std::string_view name, std::string_view value) {
  if (name.starts_with("LC_")) return true;
  if (std::find(std::begin(kKept), std::end(kKept), name) == std::end(kKept)) return false;
  // Options of a platform plugin name files (offscreen's configfile) or open the network (vnc);
  // the other plugins draw on devices or through libraries of their own.
  if (name == "QT_QPA_PLATFORM")
    return value == "xcb" || value == "wayland" || value == "offscreen";
  // unixexec: runs a program and tcp: reaches the network; a socket path connects and no more.
  if (name == "DBUS_SESSION_BUS_ADDRESS")
    return (value.starts_with("unix:path=") || value.starts_with("unix:abstract=")) &&
           value.find(';') == std::string_view::npos;
  return true;
}

std::vector<std::string> KeepOnlySettingsForRaisedRights() {
  std::vector<std::string> removed;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    const std::string name(text.substr(0, equals));
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
    if (!KeptWithRaisedRights(name, value) && name != "HOME" && name != "XDG_RUNTIME_DIR")
      removed.push_back(name);
  }
  // Removed once the walk is over: unsetenv moves the entries.
  for (const std::string& name : removed) unsetenv(name.c_str());
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());

  const passwd* user = getpwuid(getuid());
  if (user && user->pw_dir && user->pw_dir[0] == '/')
    setenv("HOME", user->pw_dir, 1);
  else
    unsetenv("HOME");
  if (const std::string runtime = UserRuntimeFolder(); !runtime.empty())
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  return removed;
}

}  // namespace platform
