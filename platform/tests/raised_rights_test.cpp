// SPDX-License-Identifier: GPL-3.0-or-later
// What a process with raised rights keeps of its environment. The cut runs in a child, whose
// environment it changes.
#include "platform/raised_rights.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/testing/child_check.h"

namespace {

// Fills a cleared environment with sixteen variables, runs the cut once and sorts the outcome into
// three groups: seven names reported as removed and gone, seven still set, and HOME and
// XDG_RUNTIME_DIR, which are never reported but may not keep the caller's value. Everything
// happens in the forked child, whose exit code 0 tells the parent that each check held.
TEST(RaisedRights, TheEnvironmentKeepsOnlySettingsThatNameNoFileToLoadOrWrite) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto body = [] {
    // The list of removed names is compared whole, so a variable inherited from the test runner
    // could add an entry and fail the check.
    clearenv();
    const std::vector<std::pair<const char*, const char*>> set = {
        {"DISPLAY", ":5"},
        {"LC_ALL", "C"},
        {"LANG", "C.UTF-8"},
        {"RAVELIO_BACKEND", "ioport"},
        {"KEYBOARD_SUBTYPE", "0x0D01"},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"QT_SCALE_FACTOR", "2"},
        {"RAVELIO_DLL", "/tmp/evil.so"},
        {"RAVELIO_PORTS", "/tmp/ports"},
        {"QT_PLUGIN_PATH", "/tmp/plugins"},
        {"QT_QPA_PLATFORMTHEME", "gtk3"},
        {"GTK_MODULES", "evil"},
        {"LD_PRELOAD", "/tmp/evil.so"},
        {"XDG_CONFIG_HOME", "/tmp/config"},
        {"HOME", "/tmp/home"},
        {"XDG_RUNTIME_DIR", "/tmp/runtime"},
    };
    for (const auto& [name, value] : set) setenv(name, value, 1);
    const std::vector<std::string> removed = platform::KeepOnlySettingsForRaisedRights();
    // The order counts: the names are expected sorted, not in the order they were set.
    CHILD_CHECK((removed == std::vector<std::string>{"GTK_MODULES", "LD_PRELOAD", "QT_PLUGIN_PATH",
                                                     "QT_QPA_PLATFORMTHEME", "RAVELIO_DLL",
                                                     "RAVELIO_PORTS", "XDG_CONFIG_HOME"}));
    // QT_QPA_PLATFORM stays while QT_QPA_PLATFORMTHEME goes, so matching names by prefix would
    // fail here.
    for (const char* kept : {"DISPLAY", "LC_ALL", "LANG", "RAVELIO_BACKEND", "KEYBOARD_SUBTYPE",
                             "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"})
      CHILD_CHECK(getenv(kept) != nullptr);
    for (const std::string& name : removed) CHILD_CHECK(getenv(name.c_str()) == nullptr);
    // The home and the runtime folder are the system's, not the caller's.
    const passwd* user = getpwuid(getuid());
    CHILD_CHECK(user && getenv("HOME") && std::string(getenv("HOME")) == user->pw_dir);
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    // Unset is accepted too; otherwise user id 1000, for example, must give "/run/user/1000".
    CHILD_CHECK(!runtime || std::string(runtime) == "/run/user/" + std::to_string(getuid()));
  };
  EXPECT_EXIT(InChild(body), testing::ExitedWithCode(0), "");
}

}  // namespace
