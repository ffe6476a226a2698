// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFileInfo>
#include <QLibraryInfo>
#include <optional>
#include <ostream>
#include <string>

#include "common/testing/row_name.h"
#include "platform/application.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// Checks when the window-system preparation switches Qt to xcb, one table row per kind of session.
// Each row is put into the four environment variables, the call runs, and QT_QPA_PLATFORM is read
// back. As this happens in the test process itself, the fixture saves the variables beforehand and
// restores them afterwards, so that rows don't affect each other.
struct SessionCase {
  const char* name;
  const char* sessionType;  // XDG_SESSION_TYPE, or unset
  const char* waylandDisplay;
  const char* display;
  const char* platform;  // QT_QPA_PLATFORM before the call
  bool expectXcb;        // whether the call picks xcb (when the plugin is installed)
};

class WindowSystem : public testing::TestWithParam<SessionCase> {
 protected:
  // A null value unsets the variable, which lets table rows and saved values both express "not
  // set".
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  void SetUp() override {
    // A variable that the test sets must be listed here, or its change outlives the test.
    for (const char* name : {"XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM"}) {
      const char* v = getenv(name);
      // nullopt records an unset variable, so that it isn't restored as an empty one.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) Set(name, value ? value->c_str() : nullptr);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_P(WindowSystem, PicksXcbOnlyUnderXwayland) {
  const auto& c = GetParam();
  const bool xcbInstalled = QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                              QStringLiteral("/platforms/libqxcb.so"));
  // Skips before the environment is touched; rows that expect no xcb run even without the plugin.
  if (c.expectXcb && !xcbInstalled) GTEST_SKIP() << "no xcb platform plugin installed";
  Set("XDG_SESSION_TYPE", c.sessionType);
  Set("WAYLAND_DISPLAY", c.waylandDisplay);
  Set("DISPLAY", c.display);
  Set("QT_QPA_PLATFORM", c.platform);
  platform::PrepareWindowSystem();
  const char* now = getenv("QT_QPA_PLATFORM");
  // Without xcb the row's own value must survive: "wayland" stays "wayland". Unset is compared as
  // "", so unset and empty count as equal here.
  const std::string expected = c.expectXcb ? "xcb" : (c.platform ? c.platform : "");
  EXPECT_EQ(now ? std::string(now) : std::string(), expected);
}

// Both xcb rows have a DISPLAY and no platform chosen; WaylandDisplayOnly shows that
// WAYLAND_DISPLAY is enough without a session type.
INSTANTIATE_TEST_SUITE_P(
    Sessions, WindowSystem,
    testing::Values(SessionCase{"X11Session", "x11", nullptr, ":0", nullptr, false},
                    SessionCase{"WaylandWithXwayland", "wayland", "wayland-0", ":0", nullptr, true},
                    SessionCase{"WaylandDisplayOnly", nullptr, "wayland-0", ":1", nullptr, true},
                    SessionCase{"WaylandWithoutXwayland", "wayland", "wayland-0", nullptr, nullptr,
                                false},
                    SessionCase{"UserChoiceKept", "wayland", "wayland-0", ":0", "wayland", false}),
    testing_support::RowName());

}  // namespace
