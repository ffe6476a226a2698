// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/portio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/testing/child_check.h"
#include "common/testing/row_name.h"

namespace {

// Checks how the port routines are bound to a library at run time: where it is looked for, which
// places are refused, what is told when something fails, and that calls go on regardless. Tests in
// this process build a PortLibrary from explicit places, and the fixture gathers its notices in
// notices_. The environment carries the settings, so each must be in place before the first call
// that loads a library. Tests that need a different backend, a port file to damage or the
// process-wide binding run in a child, since such choices last as long as the process.
const std::string kRavelio = ORVALD_BIN_DIR "/Ravelio.DLL";

// Gives each test an empty list of notices and the suite one port file; LibraryTrust builds on it
// to get the same.
class PortIoTest : public ::testing::Test {
 protected:
  // Every load in this process shares one Ravelio.DLL, whose backend is chosen once: a private
  // simulated space for all of them.
  static void SetUpTestSuite() {
    // In this style the child of a death test starts the program afresh instead of continuing a
    // copy of this process. So no library is loaded in it and no backend chosen, whatever earlier
    // tests did here; it also runs this set-up again, with its own process id in the path.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process id keeps test programs that run at the same time from sharing a port file.
    static const std::string ports =
        (std::filesystem::temp_directory_path() / ("portio-test-" + std::to_string(getpid())))
            .string();
    setenv("RAVELIO_PORTS", ports.c_str(), 1);
    // A backend inherited from the caller's environment would otherwise decide what the port calls
    // reach.
    unsetenv("RAVELIO_BACKEND");
  }
  // The variable was set in SetUpTestSuite, so it is not null here. Removing a file that was never
  // made is no error.
  static void TearDownTestSuite() { std::filesystem::remove(std::getenv("RAVELIO_PORTS")); }

  void SetUp() override {
    // The handler holds a pointer to this fixture, so it must not outlive the test; TearDown takes
    // it away.
    SetPortLibraryNotice([this](const QString& message) { notices_.push_back(message); });
  }
  void TearDown() override { SetPortLibraryNotice(nullptr); }

  // Messages in order of arrival. Many tests look at the size as well as the text, because a
  // notice given twice is a failure.
  std::vector<QString> notices_;
};

// PortLibraryPlaces reads the environment at each call, so one test can go through several
// settings.
TEST_F(PortIoTest, PlacesAreTheChosenPathTheFixedFolderThenBesideTheProgram) {
  // The link leads to the running program's file, so this is the program's folder and not the
  // current one.
  const std::string beside =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Ravelio.DLL").string();
  setenv("RAVELIO_DLL", "/opt/x/Ravelio.DLL", 1);
  EXPECT_EQ(PortLibraryPlaces(),
            (std::vector<std::string>{"/opt/x/Ravelio.DLL", "/ORVALD/Ravelio.DLL", beside}));
  unsetenv("RAVELIO_DLL");
  EXPECT_EQ(PortLibraryPlaces(), (std::vector<std::string>{"/ORVALD/Ravelio.DLL", beside}));
  setenv("RAVELIO_DLL", "", 1);
  EXPECT_EQ(PortLibraryPlaces(), (std::vector<std::string>{"/ORVALD/Ravelio.DLL", beside}));
  // Leaves no setting behind for the tests that follow in this process.
  unsetenv("RAVELIO_DLL");
}

// The first place is missing on purpose: the search must go on to the second without a notice.
TEST_F(PortIoTest, LoadsTheFirstPlaceThatHoldsTheLibrary) {
  PortLibrary library({"/no/such/Ravelio.DLL", kRavelio});
  EXPECT_FALSE(library.Loaded()) << "nothing is loaded before the first call";
  // Only the low byte reaches the port: 0x1C3 is read back as 0xC3, and as the positive number
  // 195, not sign-extended.
  library.OutB(0x378, 0x1C3);
  EXPECT_TRUE(library.Loaded());
  EXPECT_EQ(library.InpB(0x378), 0xC3);
  // The leading zero byte shows that the count rules and not a terminator; 0xFF must come out as
  // 255 and not as -1.
  const char text[] = {'\x00', '\xFF', '\x41'};
  int16_t values[5] = {-9, -9, -9, -9, -9};
  // Writing starts at the second element, so the -9 at either end shows a write outside the three
  // asked for.
  library.CHRVAL1(text, values + 1, 3);
  EXPECT_EQ(std::vector<int16_t>(values, values + 5), (std::vector<int16_t>{-9, 0, 255, 65, -9}));
  EXPECT_TRUE(notices_.empty()) << notices_.front().toStdString();
}

// Each object binds the library on its own, yet a byte written through one is seen through the
// other: the ports belong to the library, not to the binding.
TEST_F(PortIoTest, TwoBindingsReachTheSameSpace) {
  PortLibrary writer({kRavelio});
  PortLibrary reader({kRavelio});
  writer.OutB(0x40, 0x21);
  EXPECT_EQ(reader.InpB(0x40), 0x21);
}

// A failed load leaves each routine with a harmless result: reads give 0, writes are dropped and
// CHRVAL1 leaves its output as it was. The calls are repeated to show that the notice is not.
TEST_F(PortIoTest, WithoutTheLibraryOneNoticeNamesEveryPlaceAndCallsGoOn) {
  PortLibrary library({"/no/such/Ravelio.DLL", "/also/missing/Ravelio.DLL"});
  EXPECT_EQ(library.InpB(0x379), 0);
  library.OutB(0x378, 1);
  int16_t values[3] = {-9, -9, -9};
  library.CHRVAL1("ab", values, 2);
  EXPECT_EQ(library.InpB(0x379), 0);
  library.OutB(0x378, 1);
  EXPECT_EQ(std::vector<int16_t>(values, values + 3), (std::vector<int16_t>{-9, -9, -9}));
  EXPECT_FALSE(library.Loaded());
  // Ends the test when the count is wrong, since the lines below index the first notice.
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_TRUE(
      notices_[0].startsWith(QStringLiteral("ポートライブラリが見つかりません。\nThe port")))
      << notices_[0].toStdString();
  EXPECT_TRUE(notices_[0].contains("/no/such/Ravelio.DLL")) << notices_[0].toStdString();
  EXPECT_TRUE(notices_[0].contains("/also/missing/Ravelio.DLL")) << notices_[0].toStdString();
  EXPECT_TRUE(notices_[0].contains("No such file")) << notices_[0].toStdString();
}

TEST_F(PortIoTest, AMissingRoutineIsToldOnceAndTheOthersStillWork) {
  // This library exports InpB alone, and its answer is the port's low byte XORed with 0x5A: 0x12
  // gives 0x48.
  PortLibrary library({ORVALD_ONLY_INPB_LIBRARY});
  EXPECT_EQ(library.InpB(0x12), 0x12 ^ 0x5A);
  // Loading does not complain about the absent routines; the notice waits until one of them is
  // called.
  EXPECT_TRUE(notices_.empty());
  library.OutB(0x378, 5);
  library.OutB(0x378, 6);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_TRUE(notices_[0].startsWith(QStringLiteral("ポートライブラリに OutB がありません。\n")))
      << notices_[0].toStdString();
  EXPECT_TRUE(notices_[0].contains(ORVALD_ONLY_INPB_LIBRARY)) << notices_[0].toStdString();
  EXPECT_TRUE(notices_[0].contains("undefined symbol")) << notices_[0].toStdString();
  // The failed OutB has not undone the binding of InpB.
  EXPECT_EQ(library.InpB(0x13), 0x13 ^ 0x5A);
  EXPECT_EQ(notices_.size(), 1u);
}

TEST_F(PortIoTest, ABackendThatCannotServeIsToldOnce) {
  // Runs in a child because the backend is chosen once: in this process an earlier test may have
  // settled it already.
  const auto body = [&] {
    setenv("RAVELIO_BACKEND", "bogus", 1);
    std::vector<QString> told;
    // Takes the place of the fixture's handler, so that the child counts only what is said from
    // here on.
    SetPortLibraryNotice([&](const QString& message) { told.push_back(message); });
    PortLibrary library({kRavelio});
    library.OutB(0x378, 1);
    CHILD_CHECK(library.InpB(0x378) == 0);
    int16_t value = -1;
    library.CHRVAL1("\x07", &value, 1);
    // CHRVAL1 converts bytes without touching a port, so it works even when the backend cannot
    // serve.
    CHILD_CHECK(value == 7);
    CHILD_CHECK(told.size() == 1);
    // Puts the notice on standard error, where the pattern below can match it after the library's
    // own line. The pattern is anchored at both ends, so an extra line would fail.
    std::fprintf(stderr, "told: %s\n", told[0].toUtf8().constData());
  };
  // Standard error has the English detail once, from the library; the notice has both lines.
  EXPECT_EXIT(InChild(body), ::testing::ExitedWithCode(0),
              "^Ravelio.DLL runs unplugged: RAVELIO_BACKEND=bogus[^\n]*\n"
              "told: ポートの使い方の指定が正しくありません。\nRAVELIO_BACKEND=bogus[^\n]*\n$");
}

// What the library has to say later in the run reaches the program's notice, once.
TEST_F(PortIoTest, ASpaceCutShortWhileInUseReachesTheNotice) {
  const auto body = [&] {
    // A file of its own, since the test destroys its contents; the variable is set before the
    // library first looks at it.
    const std::string ports = std::string(std::getenv("RAVELIO_PORTS")) + "-cut";
    setenv("RAVELIO_PORTS", ports.c_str(), 1);
    std::vector<QString> told;
    SetPortLibraryNotice([&](const QString& message) { told.push_back(message); });
    PortLibrary library({kRavelio});
    library.OutB(0x378, 1);
    // Empties the file while the library is using it. The next write must survive that and still
    // be readable, and the one after it must not raise a second notice.
    CHILD_CHECK(truncate(ports.c_str(), 0) == 0);
    library.OutB(0x378, 2);
    CHILD_CHECK(library.InpB(0x378) == 2);
    library.OutB(0x378, 3);
    std::filesystem::remove(ports);
    CHILD_CHECK(told.size() == 1);
    CHILD_CHECK(told[0].startsWith(QStringLiteral("模擬ポートのファイルが切り詰められました。\n")));
    CHILD_CHECK(told[0].contains(QString::fromStdString(ports)));
  };
  EXPECT_EXIT(InChild(body), ::testing::ExitedWithCode(0), "");
}

// lampmeter's file chooser moves the current folder before the first port call; relative settings
// still mean the folder the program started in.
TEST_F(PortIoTest, RelativeSettingsAreTakenFromTheFolderTheProgramStartedIn) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("portio-start-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "start" / "lib");
  std::filesystem::create_directories(folder / "elsewhere");
  // A link will do for the library, since the file it leads to is what gets loaded.
  std::filesystem::create_symlink(kRavelio, folder / "start" / "lib" / "Ravelio.DLL");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit when something fails, so it does not run this program's own
  // exit handling. Codes 3 and 4 mark a failed chdir and a failed start, apart from the probe's
  // own 1 and 2.
  if (child == 0) {
    if (chdir((folder / "start").c_str()) != 0) _exit(3);
    setenv("RAVELIO_DLL", "lib/Ravelio.DLL", 1);
    setenv("RAVELIO_PORTS", "ports", 1);
    // The argument is the folder the probe moves to before it calls OutB.
    execl(ORVALD_START_FOLDER_PROBE, ORVALD_START_FOLDER_PROBE, (folder / "elsewhere").c_str(),
          static_cast<char*>(nullptr));
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "1: the library or the space was looked for elsewhere; status " << status;
  // The two checks together show which folder the relative name was taken from: a path resolved at
  // the first call would have put the file in elsewhere.
  EXPECT_TRUE(std::filesystem::exists(folder / "start" / "ports"));
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere" / "ports"));
  std::filesystem::remove_all(folder);
}

// The routines a program calls bind the library named by RAVELIO_DLL for the whole process.
TEST_F(PortIoTest, TheProcessWideRoutinesUseTheChosenLibrary) {
  // In a child, because the free functions bind once for the whole process and would keep this
  // library for later tests.
  const auto body = [&] {
    setenv("RAVELIO_DLL", kRavelio.c_str(), 1);
    OutB(0x278, 0x99);
    CHILD_CHECK(InpB(0x278) == 0x99);
    int16_t value = -1;
    CHRVAL1("\x80", &value, 1);
    // The byte 0x80 must give 128; read as a signed char it would be -128.
    CHILD_CHECK(value == 128);
    CHILD_CHECK(notices_.empty());
    std::filesystem::remove(std::getenv("RAVELIO_PORTS"));  // the child ends without teardown
  };
  EXPECT_EXIT(InChild(body), ::testing::ExitedWithCode(0), "");
}

TEST_F(PortIoTest, TheProcessWideRoutinesGoOnWithoutTheLibrary) {
  // Also needs a process in which nothing is bound yet. The expected message lists three places in
  // order, each with its reason in brackets: the chosen path, the fixed folder and the one beside
  // the program.
  const auto body = [&] {
    setenv("RAVELIO_DLL", "/no/such/Ravelio.DLL", 1);
    SetPortLibraryNotice(nullptr);  // standard error alone
    OutB(0x278, 0x99);
    CHILD_CHECK(InpB(0x278) == 0);
    int16_t value = -1;
    CHRVAL1("\x80", &value, 1);
    // Still the value set above: without the library CHRVAL1 writes nothing.
    CHILD_CHECK(value == -1);
  };
  EXPECT_EXIT(InChild(body), ::testing::ExitedWithCode(0),
              "^The port I/O library Ravelio.DLL cannot be loaded. Places tried: "
              "/no/such/Ravelio.DLL \\([^)]+\\); /ORVALD/Ravelio.DLL \\([^)]+\\); [^;]+\\. "
              "Port writes do nothing[^\n]*\n$");
}

// A library is loaded only from a place no one but root and the user can change: the file and
// each folder above it belong to root or to the user, and no one else may write them, unless the
// folder is sticky. Each row lays out a place in a folder of its own under the temporary folder,
// with a copy of a small library.
struct TrustRow {
  // Also becomes part of the row's folder name, which keeps the rows from meeting in one folder.
  const char* name;
  // Lays out the place in folder, returns the path to load; "" when this row cannot be laid out
  // here, with why in skip.
  std::function<std::string(const std::filesystem::path& folder, std::string& skip)> layOut;
  // Matched right after the path and "(skipped: ", so it has to be the beginning of the reason
  // given.
  const char* refusal;  // what the notice says of the place; nullptr when it loads
};

// GoogleTest finds this by the row's namespace and uses it in messages; otherwise it would fall
// back to printing the row's bytes.
void PrintTo(const TrustRow& row, std::ostream* os) {
  *os << row.name;
}

// Makes the folders above the file too. The mode is set by chmod after the copy, so the process's
// umask has no say in it. An existing file at the target makes the copy throw, so each caller uses
// a fresh folder.
std::filesystem::path CopyLibrary(const std::filesystem::path& to, mode_t mode = 0755) {
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(ORVALD_ONLY_INPB_LIBRARY, to);
  chmod(to.c_str(), mode);
  return to;
}

// chown to another user: only root may.
bool GiveAway(const std::filesystem::path& path, std::string& skip) {
  if (geteuid() != 0) {
    skip = "only root can give a file to another user";
    return false;
  }
  // A group of -1 leaves the group as it is; only the owner changes.
  return chown(path.c_str(), 65534, static_cast<gid_t>(-1)) == 0;
}

// PortIoTest is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class LibraryTrust : public PortIoTest, public testing::WithParamInterface<TrustRow> {};

TEST_P(LibraryTrust, OnlyAPlaceNoOneElseCanChangeIsLoaded) {
  const TrustRow& row = GetParam();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("portio-trust-" + std::to_string(getpid()) + row.name);
  std::filesystem::create_directories(folder);
  // Fixes the mode whatever the umask, because a row's folder writable by others would get every
  // place in it refused.
  chmod(folder.c_str(), 0755);
  std::string skip;
  const std::string place = row.layOut(folder, skip);
  // An empty path means that the row cannot be laid out here. The folder goes first, as GTEST_SKIP
  // leaves the function.
  if (place.empty()) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << skip;
  }
  PortLibrary library({place});
  // The call is what triggers the load; before it Loaded() would be false for a good place as
  // well.
  const int16_t read = library.InpB(0x12);
  if (row.refusal) {
    EXPECT_FALSE(library.Loaded());
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_TRUE(notices_[0].contains(QString::fromStdString(place + " (skipped: ") +
                                     QString::fromUtf8(row.refusal)))
        << notices_[0].toStdString();
  } else {
    EXPECT_TRUE(library.Loaded()) << (notices_.empty() ? "" : notices_[0].toStdString());
    EXPECT_EQ(read, 0x12 ^ 0x5A);
  }
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Places, LibraryTrust,
    testing::Values(
        TrustRow{"own_file_in_own_folder",
                 [](const std::filesystem::path& f, std::string&) {
                   return CopyLibrary(f / "lib" / "Ravelio.DLL").string();
                 },
                 nullptr},
        TrustRow{"file_others_may_write",
                 [](const std::filesystem::path& f, std::string&) {
                   return CopyLibrary(f / "lib" / "Ravelio.DLL", 0775).string();
                 },
                 "others may write it"},
        TrustRow{"folder_others_may_write",
                 [](const std::filesystem::path& f, std::string&) {
                   const std::filesystem::path place = CopyLibrary(f / "open" / "Ravelio.DLL");
                   chmod((f / "open").c_str(), 0777);
                   return place.string();
                 },
                 "others may write the folder"},
        // A group may hold another user; only the sticky bit would keep them from the entries.
        TrustRow{"folder_its_group_may_write",
                 [](const std::filesystem::path& f, std::string&) {
                   const std::filesystem::path place = CopyLibrary(f / "shared" / "Ravelio.DLL");
                   chmod((f / "shared").c_str(), 0775);
                   return place.string();
                 },
                 "others may write the folder"},
        // As in /tmp: others may add names, but not take away or rename this one.
        TrustRow{"own_folder_in_a_sticky_one",
                 [](const std::filesystem::path& f, std::string&) {
                   const std::filesystem::path place =
                       CopyLibrary(f / "sticky" / "own" / "Ravelio.DLL");
                   chmod((f / "sticky").c_str(), 01777);
                   return place.string();
                 },
                 nullptr},
        // What is loaded is the file the link leads to, which is checked.
        TrustRow{"link_to_an_own_file",
                 [](const std::filesystem::path& f, std::string&) {
                   const std::filesystem::path target = CopyLibrary(f / "lib" / "real.so");
                   std::filesystem::create_directories(f / "sticky");
                   chmod((f / "sticky").c_str(), 01777);
                   std::filesystem::create_symlink(target, f / "sticky" / "Ravelio.DLL");
                   return (f / "sticky" / "Ravelio.DLL").string();
                 },
                 nullptr},
        TrustRow{"link_to_a_file_others_may_write",
                 [](const std::filesystem::path& f, std::string&) {
                   const std::filesystem::path target = CopyLibrary(f / "lib" / "real.so", 0777);
                   std::filesystem::create_symlink(target, f / "Ravelio.DLL");
                   return (f / "Ravelio.DLL").string();
                 },
                 "others may write it"},
        TrustRow{"file_of_another_user",
                 [](const std::filesystem::path& f, std::string& skip) {
                   const std::filesystem::path place = CopyLibrary(f / "lib" / "Ravelio.DLL");
                   return GiveAway(place, skip) ? place.string() : std::string();
                 },
                 "another user owns it"},
        // The fixed place of the original system, /ORVALD, made by another user.
        TrustRow{"folder_of_another_user",
                 [](const std::filesystem::path& f, std::string& skip) {
                   const std::filesystem::path place = CopyLibrary(f / "ORVALD" / "Ravelio.DLL");
                   return GiveAway(f / "ORVALD", skip) ? place.string() : std::string();
                 },
                 "another user owns the folder"}),
    testing_support::RowName{});

// A place refused is passed over for the next one.
TEST_F(PortIoTest, ARefusedPlaceIsPassedOverForTheNext) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("portio-next-" + std::to_string(getpid()));
  // Mode 0666 lets others write the file, which is enough to have this place refused.
  const std::filesystem::path open = CopyLibrary(folder / "Ravelio.DLL", 0666);
  PortLibrary library({open.string(), kRavelio});
  library.OutB(0x378, 0x42);
  // Tells the two libraries apart: the refused one would answer 0x78 ^ 0x5A = 0x22 for this port,
  // and it has no OutB.
  EXPECT_EQ(library.InpB(0x378), 0x42);
  // A refusal is told only when no place serves; here the second one did.
  EXPECT_TRUE(notices_.empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
