// SPDX-License-Identifier: GPL-3.0-or-later
// What a process with raised rights keeps of its environment. The cut runs in a child, whose
// environment it changes.
#include "platform/raised_rights.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/testing/child_check.h"
#include "common/testing/row_name.h"

namespace {

// Each variable set here meets one of three fates: it stays, it is removed and named in the
// returned list, or, for HOME and XDG_RUNTIME_DIR, it ends up with the system's value or unset.
TEST(RaisedRights, TheEnvironmentKeepsOnlySettingsThatNameNoFileToLoadOrWrite) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto body = [] {
    // Starting from nothing makes the exact comparison below possible: a variable inherited from
    // whoever runs the tests could otherwise turn up among the removed names.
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
    // Vector equality also fixes the order, which is alphabetical and not that of the table above.
    // HOME and XDG_RUNTIME_DIR must not be reported here. The extra parentheses keep the commas in
    // the braces from splitting the macro's argument.
    CHILD_CHECK((removed == std::vector<std::string>{"GTK_MODULES", "LD_PRELOAD", "QT_PLUGIN_PATH",
                                                     "QT_QPA_PLATFORMTHEME", "RAVELIO_DLL",
                                                     "RAVELIO_PORTS", "XDG_CONFIG_HOME"}));
    for (const char* kept : {"DISPLAY", "LC_ALL", "LANG", "RAVELIO_BACKEND", "KEYBOARD_SUBTYPE",
                             "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"})
      CHILD_CHECK(getenv(kept) != nullptr);
    for (const std::string& name : removed) CHILD_CHECK(getenv(name.c_str()) == nullptr);
    // The home and the runtime folder are the system's, not the caller's.
    const passwd* user = getpwuid(getuid());
    // The null tests come first because a string cannot be built from a null pointer.
    CHILD_CHECK(user && getenv("HOME") && std::string(getenv("HOME")) == user->pw_dir);
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    // The runtime folder may be missing altogether; if set, it must be the real user's, for
    // example /run/user/1000 for uid 1000, and not the /tmp/runtime set above.
    CHILD_CHECK(!runtime || std::string(runtime) == "/run/user/" + std::to_string(getuid()));
  };
  EXPECT_EXIT(InChild(body), testing::ExitedWithCode(0), "");
}

// A kept variable whose value would open a file, a program or the network by itself is
// removed all the same.
struct ValueRow {
  const char* name;
  const char* variable;
  const char* value;
  bool kept;
};

// Name and value are passed as arguments, so these rows set no environment variable and need no
// child.
class KeptValue : public testing::TestWithParam<ValueRow> {};

TEST_P(KeptValue, OnlyValuesThatOpenNothingByThemselvesAreKept) {
  EXPECT_EQ(platform::KeptWithRaisedRights(GetParam().variable, GetParam().value), GetParam().kept);
}

// Rows of one variable differ only in value: "xcb" stays while "xcb:x" goes. In a bus address list
// one bad entry condemns the whole value, even after a good one. The last row shows that sharing
// the beginning of a kept name is not enough.
INSTANTIATE_TEST_SUITE_P(
    Values, KeptValue,
    testing::Values(
        ValueRow{"platform_xcb", "QT_QPA_PLATFORM", "xcb", true},
        ValueRow{"platform_wayland", "QT_QPA_PLATFORM", "wayland", true},
        ValueRow{"platform_offscreen", "QT_QPA_PLATFORM", "offscreen", true},
        ValueRow{"platform_vnc_listens", "QT_QPA_PLATFORM", "vnc:port=5977", false},
        ValueRow{"platform_option_names_a_file", "QT_QPA_PLATFORM", "offscreen:configfile=/tmp/s",
                 false},
        ValueRow{"platform_xcb_with_an_option", "QT_QPA_PLATFORM", "xcb:x", false},
        ValueRow{"platform_on_a_device", "QT_QPA_PLATFORM", "linuxfb", false},
        ValueRow{"bus_socket_path", "DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus",
                 true},
        ValueRow{"bus_abstract_socket", "DBUS_SESSION_BUS_ADDRESS",
                 "unix:abstract=/tmp/dbus-x,guid=0123", true},
        ValueRow{"bus_runs_a_program", "DBUS_SESSION_BUS_ADDRESS", "unixexec:path=/tmp/x", false},
        ValueRow{"bus_over_tcp", "DBUS_SESSION_BUS_ADDRESS", "tcp:host=10.0.0.1,port=9", false},
        ValueRow{"bus_second_address_runs_a_program", "DBUS_SESSION_BUS_ADDRESS",
                 "unix:path=/run/user/1000/bus;unixexec:path=/tmp/x", false},
        ValueRow{"locale_category", "LC_TIME", "ja_JP.UTF-8", true},
        ValueRow{"plugin_folder", "QT_QPA_PLATFORM_PLUGIN_PATH", "/tmp", false}),
    testing_support::RowName{});

// The user's guide lists what such a process keeps, in its section "A program with raised
// rights": the names there marked "kept" are exactly those the code keeps.
TEST(RaisedRights, TheGuideListsExactlyTheKeptSettings) {
  std::ifstream guide(ORVALD_SOURCE_DIR "/docs/user-guide.md");
  // Without the file the comparison would only report every setting as unlisted, so the test stops
  // here.
  ASSERT_TRUE(guide) << "docs/user-guide.md";
  std::string line;
  bool inSection = false;
  std::set<std::string> listed;
  // Captures a table row's first cell when the second begins with "kept". A row starting "|
  // `LANG`, `LC_*` | kept" would yield both names.
  const std::regex row(R"(^\| ([^|]+) \| kept)");
  // Digits and lower-case letters are not matched, so a setting whose name has them would not be
  // found in the guide.
  const std::regex name("`([A-Z_*]+)`");
  while (std::getline(guide, line)) {
    // Any later heading, a deeper one included, ends the section.
    if (line.starts_with("#")) inSection = line == "### A program with raised rights";
    std::smatch cells;
    if (!inSection || !std::regex_search(line, cells, row)) continue;
    // The iterators below point into this string, so it has to be a named copy that outlives the
    // loop.
    const std::string first = cells[1];
    for (auto it = std::sregex_iterator(first.begin(), first.end(), name);
         it != std::sregex_iterator(); ++it)
      listed.insert((*it)[1]);
  }
  // The locale family is added by hand, in the pattern form the guide uses.
  std::set<std::string> kept = {"LC_*"};
  for (const std::string_view setting : platform::KeptSettings()) kept.emplace(setting);
  // Sets ignore order and repeats, and equality fails both for a kept setting the guide omits and
  // for a listed one the code drops.
  EXPECT_EQ(listed, kept) << "the table of docs/user-guide.md, \"A program with raised rights\", "
                             "and kKept of platform/raised_rights.cpp differ";
}

}  // namespace
