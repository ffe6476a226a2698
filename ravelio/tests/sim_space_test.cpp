#include "ravelio/sim_space.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace ravelio {
namespace {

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

TEST_F(SimSpaceTest, AShortFileGrowsAndKeepsItsBytes) {
  const std::string path = folder_ + "/ports";
  ASSERT_EQ(std::system(("printf 'AB' > " + path).c_str()), 0);
  SimIoSpace space = OpenOrFail(path);
  EXPECT_EQ(space.Read(0), 'A');
  EXPECT_EQ(space.Read(1), 'B');
  EXPECT_EQ(space.Read(0xFFFF), 0);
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

// A mount namespace of the calling process's own, so that a mount made in it is seen by no one
// else; through a user namespace when the process may not make one directly.
bool PrivateMounts() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const auto put = [](const char* file, const std::string& text) {
      const int fd = open(file, O_WRONLY);
      const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    if (!put("/proc/self/setgroups", "deny") ||
        !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// On a full file system the space must refuse with a message: a sparse file would map, and the
// first write to one of its pages would end the program with SIGBUS.
TEST_F(SimSpaceTest, AFullFileSystemGivesAMessageNotACrash) {
  const std::string full = folder_ + "/full";
  ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!PrivateMounts() || mount("tmpfs", full.c_str(), "tmpfs", 0, "size=8k") != 0) _exit(77);
    const int filler = open((full + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const char block[4096] = {};
    while (filler >= 0 && write(filler, block, sizeof block) > 0) {
    }
    const std::string path = full + "/ports";
    std::string error;
    std::optional<SimIoSpace> space = SimIoSpace::Open(path, error);
    if (space) {
      for (std::size_t port = 0; port < SimIoSpace::kSize; port += 4096)
        space->Write(static_cast<uint16_t>(port), 1);
      _exit(3);
    }
    const bool told = error.find(path) != std::string::npos &&
                      error.find("No space left on device") != std::string::npos;
    _exit(told ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  rmdir(full.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "no private file system can be mounted here";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the space opened on a full file system; 4: no message";
}

struct BadPath {
  const char* name;
  std::string suffix;  // appended to the test's folder
  const char* reason;
};
void PrintTo(const BadPath& row, std::ostream* out) {
  *out << row.name;
}

class SimSpaceBadPathTest : public SimSpaceTest, public ::testing::WithParamInterface<BadPath> {};

TEST_P(SimSpaceBadPathTest, GivesAMessageNamingPathAndReason) {
  const std::string path = folder_ + GetParam().suffix;
  std::string error;
  EXPECT_FALSE(SimIoSpace::Open(path, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Paths, SimSpaceBadPathTest,
                         ::testing::Values(BadPath{"MissingFolder", "/no/such/folder/ports",
                                                   "No such file or directory"},
                                           BadPath{"Directory", "", "Is a directory"}),
                         [](const auto& info) { return info.param.name; });

struct PathEnvironment {
  const char* name;
  const char* ports;
  const char* runtime;
  const char* cache;
  const char* home;
  const char* expected;
};
void PrintTo(const PathEnvironment& row, std::ostream* out) {
  *out << row.name;
}

class DefaultPathTest : public ::testing::TestWithParam<PathEnvironment> {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
  }
  void TearDown() override {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  static void Set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  static constexpr const char* kNames[] = {"RAVELIO_PORTS", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME",
                                           "HOME"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_P(DefaultPathTest, FollowsTheEnvironment) {
  const PathEnvironment& row = GetParam();
  Set("RAVELIO_PORTS", row.ports);
  Set("XDG_RUNTIME_DIR", row.runtime);
  Set("XDG_CACHE_HOME", row.cache);
  Set("HOME", row.home);
  EXPECT_EQ(SimIoSpace::DefaultPath(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DefaultPathTest,
    ::testing::Values(
        PathEnvironment{"PortsFileWins", "/x/p", "/run/u", "/c", "/h", "/x/p"},
        PathEnvironment{"RuntimeFolder", nullptr, "/run/u", "/c", "/h", "/run/u/ravelio-ports"},
        PathEnvironment{"EmptyPortsIsUnset", "", "/run/u", nullptr, "/h", "/run/u/ravelio-ports"},
        PathEnvironment{"CacheHome", nullptr, nullptr, "/tmp", "/h", "/tmp/ravelio-ports"},
        PathEnvironment{"HomeCache", nullptr, "", nullptr, "/tmp", "/tmp/.cache/ravelio-ports"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SimSpaceTest, DefaultPathCreatesAMissingCacheFolder) {
  const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
  const char* savedCache = std::getenv("XDG_CACHE_HOME");
  const std::string runtime = savedRuntime ? savedRuntime : "";
  const std::string cache = savedCache ? savedCache : "";
  unsetenv("RAVELIO_PORTS");
  unsetenv("XDG_RUNTIME_DIR");
  setenv("XDG_CACHE_HOME", (folder_ + "/deep/cache").c_str(), 1);
  const std::string path = SimIoSpace::DefaultPath();
  EXPECT_EQ(path, folder_ + "/deep/cache/ravelio-ports");
  std::string error;
  EXPECT_TRUE(SimIoSpace::Open(path, error)) << error;
  if (savedRuntime) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  if (savedCache) {
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
}  // namespace ravelio
