// SPDX-License-Identifier: GPL-3.0-or-later
// Profile writes on a full disk: a rewrite in place leaves the file as it was, and a write that
// would make a file leaves none. Each case runs twice: on a real 64 KiB tmpfs, where the test may
// mount one (as root, or in a user namespace of its own), and on a disk made full by this
// executable's own write, pwrite and posix_fallocate, which run everywhere.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/child_check.h"
#include "common/testing/private_mounts.h"
#include "common/testing/row_name.h"
#include "platform/winapi.h"

namespace {

// The folder whose files the injected disk holds; empty while no disk is full.
std::string fullFolder;

bool OnFullDisk(int fd) {
  if (fullFolder.empty()) return false;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  return std::string(target, static_cast<size_t>(n)).rfind(fullFolder + "/", 0) == 0;
}

// Of count bytes at offset, how many have a block already: a full disk gives no new ones.
size_t Room(int fd, off_t offset, size_t count) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || offset >= st.st_size) return 0;
  return std::min(count, static_cast<size_t>(st.st_size - offset));
}

// The C library's own pwrite and posix_fallocate, behind these stand-ins. Their 64-bit names
// exist on every machine and take the offset as the machine's ABI passes one, which a raw
// syscall() would not on 32-bit ARM (a register pair, aligned).
using PwriteCall = ssize_t (*)(int, const void*, size_t, off64_t);
using FallocateCall = int (*)(int, off64_t, off64_t);

template <typename Call>
Call Next(const char* name) {
  const auto call = reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
  if (!call) {
    fprintf(stderr, "the C library has no %s\n", name);
    abort();
  }
  return call;
}

PwriteCall RealPwrite() {
  static const PwriteCall call = Next<PwriteCall>("pwrite64");
  return call;
}

FallocateCall RealPosixFallocate() {
  static const FallocateCall call = Next<FallocateCall>("posix_fallocate64");
  return call;
}

}  // namespace

// The disk this executable writes to; calls outside the full folder go to the system unchanged.
extern "C" ssize_t write(int fd, const void* data, size_t count) {
  if (OnFullDisk(fd) && count > 0) {
    count = Room(fd, lseek(fd, 0, SEEK_CUR), count);
    if (count == 0) {
      errno = ENOSPC;
      return -1;
    }
  }
  return syscall(SYS_write, fd, data, count);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  if (OnFullDisk(fd) && count > 0) {
    count = Room(fd, offset, count);
    if (count == 0) {
      errno = ENOSPC;
      return -1;
    }
  }
  return RealPwrite()(fd, data, count, offset);
}

extern "C" int posix_fallocate(int fd, off_t offset, off_t length) {
  if (OnFullDisk(fd) && Room(fd, offset, static_cast<size_t>(length)) < static_cast<size_t>(length))
    return ENOSPC;
  return RealPosixFallocate()(fd, offset, length);
}

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A disk with no room left, and the way to give room back.
struct Disk {
  std::function<void()> fill;
  std::function<void()> free;
};

// The text a user saved before, and a save that needs more blocks than the file has.
const std::string kSaved = "[FORM]\r\nFrmKeeperLeft=1095\r\nSampleText=keep this text\r\n";
const std::string kLonger(6000, 'n');

// A file with a second name is rewritten in place: on a full disk it keeps its text, under both
// names, and the save fails; once there is room the same save goes through.
void RewriteInPlaceKeepsTheFile(const std::string& folder, const Disk& disk) {
  const std::string path = folder + "/Keeper.ini";
  std::ofstream(path, std::ios::binary) << kSaved;
  CHILD_CHECK(link(path.c_str(), (folder + "/Other.ini").c_str()) == 0);
  disk.fill();
  CHILD_CHECK(WritePrivateProfileStringA("FORM", "SampleText", kLonger.c_str(), path.c_str()) == 0);
  CHILD_CHECK(FileText(path) == kSaved);
  CHILD_CHECK(FileText(folder + "/Other.ini") == kSaved);
  disk.free();
  CHILD_CHECK(WritePrivateProfileStringA("FORM", "SampleText", kLonger.c_str(), path.c_str()) != 0);
  CHILD_CHECK(FileText(folder + "/Other.ini") ==
              "[FORM]\r\nFrmKeeperLeft=1095\r\nSampleText=" + kLonger + "\r\n");
}

// A save that would make the file leaves no empty one, which would read as a file of defaults.
void NewFileLeavesNothing(const std::string& folder, const Disk& disk) {
  disk.fill();
  const std::vector<std::string> before = Entries(folder);
  CHILD_CHECK(WritePrivateProfileStringA("FORM", "FrmKeeperLeft", "1095",
                                         (folder + "/Keeper.ini").c_str()) == 0);
  CHILD_CHECK(Entries(folder) == before);
}

struct Case {
  const char* name;
  void (*run)(const std::string& folder, const Disk& disk);
};

void PrintTo(const Case& row, std::ostream* out) {
  *out << row.name;
}

const Case kCases[] = {{"RewriteInPlaceKeepsTheFile", RewriteInPlaceKeepsTheFile},
                       {"NewFileLeavesNothing", NewFileLeavesNothing}};

class FullDiskTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/platform-full-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    for (const std::string& name : Entries(folder_)) unlink((folder_ + "/" + name).c_str());
    rmdir(folder_.c_str());
  }

  // Runs body in a child; its exit status (77: no tmpfs could be mounted).
  static int InChildProcess(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      alarm(20);
      InChild(body);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string folder_;
};

TEST_P(FullDiskTest, OnASmallTmpfs) {
  const std::string folder = folder_;
  const int status = InChildProcess([&] {
    if (!testing_support::PrivateMounts() ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
      _exit(77);
    const std::string filler = folder + "/filler";
    const Disk disk{[&] {
                      const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
                      const char block[4096] = {};
                      while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
                      }
                      while (fd >= 0 && ::write(fd, block, 1) > 0) {
                      }
                      CHILD_CHECK(fd >= 0 && errno == ENOSPC);
                      close(fd);
                    },
                    [&] { CHILD_CHECK(unlink(filler.c_str()) == 0); }};
    GetParam().run(folder, disk);
  });
  if (status == 77)
    GTEST_SKIP() << "no tmpfs can be mounted here (neither root nor a user namespace)";
  EXPECT_EQ(status, 0);
}

TEST_P(FullDiskTest, WithAnInjectedNoSpace) {
  const std::string folder = folder_;
  const int status = InChildProcess([&] {
    const Disk disk{[&] { fullFolder = folder; }, [] { fullFolder.clear(); }};
    GetParam().run(folder, disk);
  });
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDiskTest, testing::ValuesIn(kCases),
                         testing_support::RowName());

}  // namespace
