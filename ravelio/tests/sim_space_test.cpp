// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/sim_space.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/testing/private_mounts.h"
#include "common/testing/row_name.h"

namespace ravelio {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

[[noreturn]] void ChildFailed(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  _exit(3);
}

class SimSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ravelio-sim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  SimIoSpace OpenOrFail(const std::string& path) {
    std::string error;
    std::optional<SimIoSpace> space = SimIoSpace::Open(path, error);
    EXPECT_TRUE(space) << error;
    if (!space) std::abort();
    return std::move(*space);
  }

  std::string folder_;
};

TEST_F(SimSpaceTest, TwoMappingsOfOneFileSeeEachOthersBytes) {
  const std::string path = folder_ + "/ports";
  SimIoSpace first = OpenOrFail(path);
  SimIoSpace second = OpenOrFail(path);
  first.Write(0x378, 0xA5);
  first.Write(0xFFFF, 0x01);
  EXPECT_EQ(second.Read(0x378), 0xA5);
  EXPECT_EQ(second.Read(0xFFFF), 0x01);
  second.Write(0x379, 0x80);
  EXPECT_EQ(first.Read(0x379), 0x80);
  EXPECT_EQ(first.Read(0x40), 0x00) << "a fresh space starts at zero";
}

TEST_F(SimSpaceTest, AnotherProcessSeesTheBytesAtOnce) {
  const std::string path = folder_ + "/ports";
  SimIoSpace space = OpenOrFail(path);
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child maps the file on its own, as a second program would.
    std::string error;
    std::optional<SimIoSpace> own = SimIoSpace::Open(path, error);
    char go = 0;
    if (!own || read(toChild[0], &go, 1) != 1) _exit(2);
    const uint8_t seen = own->Read(0x378);
    own->Write(0x379, 0x7F);
    _exit(write(toParent[1], &seen, 1) == 1 ? 0 : 3);
  }
  space.Write(0x378, 0x3C);
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  uint8_t seen = 0;
  ASSERT_EQ(read(toParent[0], &seen, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(seen, 0x3C);
  EXPECT_EQ(space.Read(0x379), 0x7F);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST_F(SimSpaceTest, CreatesTheFileForTheUserAloneAndFullSized) {
  const std::string path = folder_ + "/ports";
  const mode_t oldMask = umask(0);  // the mode must not depend on a permissive umask
  SimIoSpace space = OpenOrFail(path);
  umask(oldMask);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, static_cast<off_t>(SimIoSpace::kSize));
  EXPECT_EQ(space.Path(), path);
}

// A space a program made earlier keeps its bytes; an empty file (made with `: >` by hand, or
// left by a program that ended before sizing it) becomes a space.
TEST_F(SimSpaceTest, AnEmptyFileGrowsAndAFullSizedOneKeepsItsBytes) {
  const std::string path = folder_ + "/ports";
  const std::string empty = folder_ + "/empty";
  ASSERT_EQ(std::system(("printf 'AB' > " + path + " && truncate -s 65536 " + path + " && : > " +
                         empty + " && chmod 600 " + path + " " + empty)
                            .c_str()),
            0);
  SimIoSpace space = OpenOrFail(path);
  EXPECT_EQ(space.Read(0), 'A');
  EXPECT_EQ(space.Read(1), 'B');
  EXPECT_EQ(space.Read(0xFFFF), 0);
  SimIoSpace fresh = OpenOrFail(empty);
  EXPECT_EQ(std::filesystem::file_size(empty), SimIoSpace::kSize);
}

TEST_F(SimSpaceTest, MovedSpaceKeepsTheMapping) {
  SimIoSpace space = OpenOrFail(folder_ + "/ports");
  space.Write(7, 9);
  SimIoSpace moved = std::move(space);
  EXPECT_EQ(moved.Read(7), 9);
  SimIoSpace other = OpenOrFail(folder_ + "/other");
  other = std::move(moved);
  EXPECT_EQ(other.Read(7), 9);
}

// Runs body in a child process that sees a private tmpfs of `size` (mount's size= option) at
// `where`, a new folder, and returns the exit code body returned; nothing when no private file
// system can be mounted here. The folder goes again afterwards.
std::optional<int> ExitCodeOnSmallFileSystem(const std::string& where, const char* size,
                                             const std::function<int()>& body) {
  if (mkdir(where.c_str(), 0700) != 0) {
    ADD_FAILURE() << "cannot make " << where;
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    const std::string options = std::string("size=") + size;
    if (!testing_support::PrivateMounts() ||
        mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      _exit(77);
    }
    _exit(body());
  }
  int status = 0;
  const bool waited = child > 0 && waitpid(child, &status, 0) == child;
  rmdir(where.c_str());
  if (!waited || !WIFEXITED(status)) {
    ADD_FAILURE() << (waited ? "the child ended by signal " + std::to_string(WTERMSIG(status))
                             : std::string("no child"));
    return -1;
  }
  if (WEXITSTATUS(status) == 77) return std::nullopt;
  return WEXITSTATUS(status);
}

// Fills the file system of folder with a file of its own until no block is left.
void FillUp(const std::string& folder) {
  const int filler = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
  const char block[4096] = {};
  while (filler >= 0 && write(filler, block, sizeof block) > 0) {
  }
}

// On a full file system the space must refuse with a message: a sparse file would map, and the
// first write to one of its pages would end the program with SIGBUS.
TEST_F(SimSpaceTest, AFullFileSystemGivesAMessageNotACrash) {
  const std::string full = folder_ + "/full";
  const std::optional<int> code = ExitCodeOnSmallFileSystem(full, "8k", [&] {
    FillUp(full);
    const std::string path = full + "/ports";
    std::string error;
    std::optional<SimIoSpace> space = SimIoSpace::Open(path, error);
    if (space) {
      for (std::size_t port = 0; port < SimIoSpace::kSize; port += 4096)
        space->Write(static_cast<uint16_t>(port), 1);
      return 3;
    }
    const bool told = error.find(path) != std::string::npos &&
                      error.find("No space left on device") != std::string::npos;
    return told ? 0 : 4;
  });
  if (!code) GTEST_SKIP() << "no private file system can be mounted here";
  EXPECT_EQ(*code, 0) << "3: the space opened on a full file system; 4: no message";
}

bool Root() {
  return geteuid() == 0;
}

// A user who is not the one running the test, for files planted by someone else.
constexpr uid_t kOtherUser = 65534;

// Files the space refuses: each names the file and why, and leaves what it found as it was.
struct Refusal {
  const char* name;
  // Puts something at path (in the test's own folder); false when it cannot be done here.
  bool (*plant)(const std::string& path, const std::string& folder);
  const char* reason;
  bool needsRoot;
};

bool PlantFile(const std::string& path, mode_t mode, uid_t owner) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0 || write(fd, "AB", 2) != 2 || close(fd) != 0) return false;
  return chmod(path.c_str(), mode) == 0 &&
         (owner == getuid() || chown(path.c_str(), owner, -1) == 0);
}

const Refusal kRefusals[] = {
    {"MissingFolder", [](const std::string&, const std::string&) { return true; },
     "No such file or directory", false},
    {"Directory",
     [](const std::string& path, const std::string&) { return mkdir(path.c_str(), 0700) == 0; },
     "Is a directory", false},
    // The link's target would be grown to 65536 bytes and written into.
    {"SymbolicLink",
     [](const std::string& path, const std::string& folder) {
       return PlantFile(folder + "/target", 0600, getuid()) &&
              symlink((folder + "/target").c_str(), path.c_str()) == 0;
     },
     "a symbolic link", false},
    {"DanglingSymbolicLink",
     [](const std::string& path, const std::string& folder) {
       return symlink((folder + "/created-through-the-link").c_str(), path.c_str()) == 0;
     },
     "a symbolic link", false},
    {"Fifo",
     [](const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0600) == 0; },
     "not a regular file", false},
    {"OthersMayWrite",
     [](const std::string& path, const std::string&) { return PlantFile(path, 0666, getuid()); },
     "others may write it", false},
    {"GroupMayWrite",
     [](const std::string& path, const std::string&) { return PlantFile(path, 0620, getuid()); },
     "others may write it", false},
    {"GroupMayRead",
     [](const std::string& path, const std::string&) { return PlantFile(path, 0640, getuid()); },
     "others may read it", false},
    // A mistyped RAVELIO_PORTS naming a file of the user's: it must not become 65536 bytes of
    // ports.
    {"ShortFile",
     [](const std::string& path, const std::string&) { return PlantFile(path, 0600, getuid()); },
     "it is a file of 2 bytes", false},
    {"LongerFile",
     [](const std::string& path, const std::string&) {
       return PlantFile(path, 0600, getuid()) && truncate(path.c_str(), 65537) == 0;
     },
     "it is a file of 65537 bytes", false},
    // Full-sized, but its ports would be written into the file under its other name too.
    {"SecondHardLink",
     [](const std::string& path, const std::string& folder) {
       return PlantFile(folder + "/key", 0600, getuid()) &&
              truncate((folder + "/key").c_str(), 65536) == 0 &&
              link((folder + "/key").c_str(), path.c_str()) == 0;
     },
     "it is a file with 2 names (hard links)", false},
    {"AnotherUsersPrivateFile",
     [](const std::string& path, const std::string&) { return PlantFile(path, 0600, kOtherUser); },
     "another user owns it", true},
    {"AnotherUsersOpenFile",
     [](const std::string& path, const std::string&) { return PlantFile(path, 0666, kOtherUser); },
     "another user owns it", true},
};

class SimSpaceRefusalTest : public SimSpaceTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SimSpaceRefusalTest, NamesTheFileAndWhyAndChangesNothing) {
  const Refusal& row = GetParam();
  if (row.needsRoot && !Root()) GTEST_SKIP() << "only root can give a file to another user";
  const std::string path =
      folder_ + (row.name == std::string("MissingFolder") ? "/no/such/ports" : "/ports");
  ASSERT_TRUE(row.plant(path, folder_));
  std::vector<std::string> namesBefore;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    namesBefore.push_back(entry.path().filename().string() + ":" +
                          std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
  std::string error;
  EXPECT_FALSE(SimIoSpace::Open(path, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find(row.reason), std::string::npos) << error;
  std::vector<std::string> namesAfter;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    namesAfter.push_back(entry.path().filename().string() + ":" +
                         std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
  std::sort(namesBefore.begin(), namesBefore.end());
  std::sort(namesAfter.begin(), namesAfter.end());
  EXPECT_EQ(namesAfter, namesBefore) << "nothing is created, grown or written";
}

INSTANTIATE_TEST_SUITE_P(Files, SimSpaceRefusalTest, ::testing::ValuesIn(kRefusals),
                         testing_support::RowName());

// A user's own process meets a file that another user planted where the space would be.
TEST_F(SimSpaceTest, AProcessOfAnotherUserRefusesTheFileOfRoot) {
  if (!Root()) GTEST_SKIP() << "only root can run a child as another user";
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  const std::string path = folder_ + "/ports";
  ASSERT_TRUE(PlantFile(path, 0666, getuid()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(77);
    std::string error;
    const bool refused =
        !SimIoSpace::Open(path, error) && error.find("another user owns it") != std::string::npos;
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "77: setuid failed; 1: the file was used or no reason";
}

// The environment the default path is read from, each folder below the test's own; nullptr
// leaves the variable unset.
struct PathEnvironment {
  const char* name;
  const char* ports;
  const char* runtime;
  const char* cache;
  const char* home;
  const char* expected;  // below the test's folder, or "" for no path
  const char* reason;    // what the error says when there is no path
};

class DefaultPathTest : public SimSpaceTest, public ::testing::WithParamInterface<PathEnvironment> {
 protected:
  void SetUp() override {
    SimSpaceTest::SetUp();
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
  }
  void TearDown() override {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    SimSpaceTest::TearDown();
  }
  void Set(const char* name, const char* value) {
    if (value) {
      setenv(name, *value ? (folder_ + value).c_str() : "", 1);
    } else {
      unsetenv(name);
    }
  }
  static constexpr const char* kNames[] = {"RAVELIO_PORTS", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME",
                                           "HOME"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_P(DefaultPathTest, FollowsTheEnvironmentIntoAFolderOfTheUsersOwn) {
  const PathEnvironment& row = GetParam();
  ASSERT_EQ(mkdir((folder_ + "/run").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder_ + "/open").c_str(), 0777), 0);
  ASSERT_EQ(chmod((folder_ + "/open").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((folder_ + "/home").c_str(), 0700), 0);
  Set("RAVELIO_PORTS", row.ports);
  Set("XDG_RUNTIME_DIR", row.runtime);
  Set("XDG_CACHE_HOME", row.cache);
  Set("HOME", row.home);
  std::string error;
  const std::string path = SimIoSpace::DefaultPath(error);
  if (*row.expected) {
    EXPECT_EQ(path, folder_ + row.expected) << error;
  } else {
    EXPECT_EQ(path, "");
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DefaultPathTest,
    ::testing::Values(
        PathEnvironment{"PortsFileWins", "/p", "/run", "/c", "/home", "/p", ""},
        PathEnvironment{"RuntimeFolder", nullptr, "/run", "/c", "/home", "/run/ravelio-ports", ""},
        PathEnvironment{"EmptyPortsIsUnset", "", "/run", nullptr, "/home", "/run/ravelio-ports",
                        ""},
        PathEnvironment{"OpenRuntimeFolderIsPassedOver", nullptr, "/open", "/c", "/home",
                        "/c/ravelio-ports", ""},
        PathEnvironment{"MissingRuntimeFolderIsPassedOver", nullptr, "/gone", nullptr, "/home",
                        "/home/.cache/ravelio-ports", ""},
        PathEnvironment{"MissingCacheFolderIsMade", nullptr, nullptr, "/deep/cache", "/home",
                        "/deep/cache/ravelio-ports", ""},
        PathEnvironment{"HomeCache", nullptr, "", nullptr, "/home", "/home/.cache/ravelio-ports",
                        ""},
        // Where anyone may write, anyone may put a file or a link in the space's place.
        PathEnvironment{"OpenCacheFolderIsRefused", nullptr, nullptr, "/open", "/home", "",
                        "others may write it"}),
    testing_support::RowName());

// A relative folder setting would name another folder after each change of the current folder
// (lampmeter's chooser moves it), so two programs would stop sharing: it is passed over.
TEST_F(DefaultPathTest, RelativeFoldersArePassedOver) {
  ASSERT_EQ(mkdir((folder_ + "/run").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder_ + "/home").c_str(), 0700), 0);
  char* start = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  unsetenv("RAVELIO_PORTS");
  setenv("XDG_RUNTIME_DIR", "run", 1);
  setenv("XDG_CACHE_HOME", "cache", 1);
  Set("HOME", "/home");
  std::string error;
  const std::string path = SimIoSpace::DefaultPath(error);
  EXPECT_EQ(chdir(start), 0);
  free(start);
  EXPECT_EQ(path, folder_ + "/home/.cache/ravelio-ports") << error;
}

TEST_F(SimSpaceTest, AMissingCacheFolderIsMadeForTheUserAlone) {
  const char* saved = std::getenv("XDG_CACHE_HOME");
  const std::string restore = saved ? saved : "";
  unsetenv("RAVELIO_PORTS");
  unsetenv("XDG_RUNTIME_DIR");
  setenv("XDG_CACHE_HOME", (folder_ + "/deep/cache").c_str(), 1);
  const mode_t oldMask = umask(0);
  std::string error;
  const std::string path = SimIoSpace::DefaultPath(error);
  umask(oldMask);
  saved ? setenv("XDG_CACHE_HOME", restore.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  struct stat info {};
  ASSERT_EQ(stat((folder_ + "/deep/cache").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(SimIoSpace::Open(path, error)) << error;
}

TEST_F(SimSpaceTest, ACacheFolderOfAnotherUserIsRefused) {
  if (!Root()) GTEST_SKIP() << "only root can give a folder to another user";
  const std::string cache = folder_ + "/theirs";
  ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
  ASSERT_EQ(chown(cache.c_str(), kOtherUser, kOtherUser), 0);
  const char* saved = std::getenv("XDG_CACHE_HOME");
  const std::string restore = saved ? saved : "";
  unsetenv("RAVELIO_PORTS");
  unsetenv("XDG_RUNTIME_DIR");
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  std::string error;
  const std::string path = SimIoSpace::DefaultPath(error);
  saved ? setenv("XDG_CACHE_HOME", restore.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(path, "");
  EXPECT_NE(error.find(cache), std::string::npos) << error;
  EXPECT_NE(error.find("another user owns it"), std::string::npos) << error;
  std::string refusal;
  EXPECT_FALSE(SimIoSpace::Open(path, refusal));
}

std::vector<std::string> told;
void Record(const std::string& message) {
  told.push_back(message);
}

// A file cut short under a mapping faults at the next access of a lost page: the space grows the
// file back and goes on sharing it, and says so once.
TEST_F(SimSpaceTest, AFileCutShortWhileMappedIsGrownBackAndToldOnce) {
  const std::string path = folder_ + "/ports";
  SimIoSpace space = OpenOrFail(path);
  SimIoSpace other = OpenOrFail(path);
  told.clear();
  SimIoSpace::SetNotice(Record);
  space.Write(0x378, 0x11);
  space.Write(0xFFFF, 0x22);
  ASSERT_EQ(truncate(path.c_str(), 0x1000), 0);  // keeps the first page

  EXPECT_EQ(space.Read(0x0378), 0x11) << "a page the file still holds keeps its bytes";
  EXPECT_EQ(space.Read(0xFFFF), 0x00) << "a lost page reads 0 once mended";
  space.Write(0x8000, 0x33);
  EXPECT_EQ(other.Read(0x8000), 0x33) << "the two mappings still share the file";
  EXPECT_EQ(std::filesystem::file_size(path), SimIoSpace::kSize);
  other.Read(0);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].substr(0, told[0].find('\n')), "模擬ポートのファイルが切り詰められました。");
  EXPECT_NE(told[0].find(path + " was cut short to 4096 bytes"), std::string::npos) << told[0];

  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  other.Write(0x40, 1);
  EXPECT_EQ(space.Read(0x40), 1);
  EXPECT_EQ(told.size(), 2u) << "a second cut is a second message";
  SimIoSpace::SetNotice(nullptr);
}

// A file cut short on a file system that has since filled up cannot be grown back into real
// pages: the process goes on with zero pages of its own instead of dying, and says so.
TEST_F(SimSpaceTest, ASpaceThatCannotGrowBackGoesOnAlone) {
  const std::string small = folder_ + "/small";
  const std::optional<int> code = ExitCodeOnSmallFileSystem(small, "128k", [&] {
    const std::string path = small + "/ports";
    std::string error;
    std::optional<SimIoSpace> space = SimIoSpace::Open(path, error);
    if (!space) return 2;
    told.clear();
    SimIoSpace::SetNotice(Record);
    space->Write(0x10, 7);
    if (truncate(path.c_str(), 0) != 0) return 3;
    FillUp(small);
    space->Write(0x8000, 9);  // faults: the file grows back, but no page can be given to it
    const bool alone = space->Detached() && space->Read(0x8000) == 9 && space->Read(0x10) == 0;
    space->Read(0);
    const bool toldOnce =
        told.size() == 1 && told[0].find("cannot be grown back") != std::string::npos;
    return alone ? (toldOnce ? 0 : 5) : 4;
  });
  if (!code) GTEST_SKIP() << "no private file system can be mounted here";
  EXPECT_EQ(*code, 0) << "4: not on zero pages of its own; 5: not told once";
}

// Faults elsewhere in the process keep their old handling: a handler that was there before, or
// the default end with SIGBUS.
void FaultOutsideTheSpace(const std::string& folder) {
  std::string error;
  std::optional<SimIoSpace> space = SimIoSpace::Open(folder + "/ports", error);
  if (!space) ChildFailed(error.c_str());
  const std::string other = folder + "/other";
  const int fd = open(other.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0 || ftruncate(fd, 4096) != 0) ChildFailed("no other file");
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (page == MAP_FAILED || ftruncate(fd, 0) != 0) ChildFailed("no other mapping");
  static_cast<volatile char*>(page)[0] = 1;
  _exit(0);
}

TEST_F(SimSpaceTest, AFaultOutsideTheSpaceReachesTheHandlerBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto body = [&] {
    struct sigaction before {};
    before.sa_flags = SA_SIGINFO;
    before.sa_sigaction = [](int, siginfo_t*, void*) { _exit(42); };
    sigemptyset(&before.sa_mask);
    sigaction(SIGBUS, &before, nullptr);
    FaultOutsideTheSpace(folder_);
  };
  EXPECT_EXIT(body(), ::testing::ExitedWithCode(42), "");
}

TEST_F(SimSpaceTest, AFaultOutsideTheSpaceStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto body = [&] {
    signal(SIGBUS, SIG_DFL);  // a sanitizer's own handler would report and exit instead
    FaultOutsideTheSpace(folder_);
  };
  EXPECT_EXIT(body(), ::testing::KilledBySignal(SIGBUS), "");
}

// A program that ignores SIGBUS keeps ignoring one sent by another process once a space is open.
TEST_F(SimSpaceTest, ASentSignalToAProgramThatIgnoresItStaysIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto body = [&] {
    signal(SIGBUS, SIG_IGN);
    std::string error;
    std::optional<SimIoSpace> space = SimIoSpace::Open(folder_ + "/ports", error);
    if (!space) ChildFailed(error.c_str());
    kill(getpid(), SIGBUS);
    kill(getpid(), SIGBUS);
    _exit(0);
  };
  EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ravelio
