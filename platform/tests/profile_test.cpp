// The profile routines on real files: what they read, the bytes they write, and that writes are
// atomic and lose nothing when two processes write at once.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/winapi.h"

namespace {

class ProfileFile : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/platform-profile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/Keeper.ini";
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0755);
    for (const auto& name : Entries()) unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }

  void Store(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  std::string ReadString(const char* section, const char* key, uint32_t size = 2600) {
    std::vector<char> buffer(size + 1, 'X');
    const uint32_t n =
        GetPrivateProfileStringA(section, key, "???", buffer.data(), size, path_.c_str());
    EXPECT_EQ(n, strlen(buffer.data()));
    return buffer.data();
  }

  std::string dir_;
  std::string path_;
};

TEST_F(ProfileFile, MissingFileSectionOrKeyGivesDefault) {
  EXPECT_EQ(ReadString("FORM", "Left"), "???");
  EXPECT_EQ(GetPrivateProfileIntA("FORM", "Left", 1000, path_.c_str()), 1000);
  Store("[FORM]\r\nTop=5\r\n");
  EXPECT_EQ(ReadString("FORM", "Left"), "???");
  EXPECT_EQ(ReadString("Text", "Top"), "???");
  EXPECT_EQ(GetPrivateProfileIntA("FORM", "Left", -7, path_.c_str()), -7);
  EXPECT_EQ(GetPrivateProfileIntA("FORM", "Top", -7, path_.c_str()), 5);
}

TEST_F(ProfileFile, ValueWithoutDigitsReadsAsZeroNotDefault) {
  Store("[FORM]\r\nLeft=???\r\nTop=\r\n");
  EXPECT_EQ(GetPrivateProfileIntA("FORM", "Left", 1000, path_.c_str()), 0);
  EXPECT_EQ(GetPrivateProfileIntA("FORM", "Top", 1000, path_.c_str()), 0);
  EXPECT_EQ(ReadString("FORM", "Top"), "");
}

TEST_F(ProfileFile, StringIsCutToBufferSize) {
  Store("[S]\r\nk=abcdef\r\n");
  EXPECT_EQ(ReadString("S", "k", 4), "abc");
  EXPECT_EQ(ReadString("S", "k", 1), "");
  EXPECT_EQ(ReadString("S", "k", 7), "abcdef");
  EXPECT_EQ(ReadString("S", "missing", 3), "??");

  char untouched[2] = {'Q', 'Q'};
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", untouched, 0, path_.c_str()), 0u);
  EXPECT_EQ(untouched[0], 'Q');
}

TEST_F(ProfileFile, WritesNewFileWithCrlf) {
  ASSERT_NE(WritePrivateProfileStringA("FORM", "FrmKeeperLeft", " 1000", path_.c_str()), 0);
  ASSERT_NE(WritePrivateProfileStringA("FORM", "FrmKeeperTop", " 1000", path_.c_str()), 0);
  ASSERT_NE(WritePrivateProfileStringA("Text", "k", "v", path_.c_str()), 0);
  ASSERT_NE(WritePrivateProfileStringA("form", "frmkeeperleft", " 1095", path_.c_str()), 0);
  EXPECT_EQ(Contents(),
            "[FORM]\r\nFrmKeeperLeft= 1095\r\nFrmKeeperTop= 1000\r\n\r\n[Text]\r\nk=v\r\n");
  EXPECT_EQ(GetPrivateProfileIntA("FORM", "FrmKeeperLeft", 0, path_.c_str()), 1095);
}

TEST_F(ProfileFile, ReplacingKeepsOtherLinesByteForByte) {
  const std::string before =
      "; Keeper settings\n[FORM]\r\nFrmKeeperLeft= 1000\r\nUnknown=1\r\n\r\n[Text]\rx=y\r";
  Store(before);
  ASSERT_NE(WritePrivateProfileStringA("FORM", "FrmKeeperLeft", " 2000", path_.c_str()), 0);
  EXPECT_EQ(Contents(),
            "; Keeper settings\n[FORM]\r\nFrmKeeperLeft= 2000\r\nUnknown=1\r\n\r\n[Text]\rx=y\r");
}

TEST_F(ProfileFile, Cp932NamesAndFolder) {
  // The folder name is UTF-8 on disk; the routines get it as CP932 with "\" separators, and its
  // "表" ends in the byte 0x5C.
  const std::string folder = dir_ + "/表示";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string ansiPath = platform::ToAnsi(QString::fromStdString(dir_ + "/表示\\Keeper.ini"));
  const std::string section = platform::ToAnsi(u"System");
  const std::string key = platform::ToAnsi(u"ｻﾝﾌﾟﾙの色");
  ASSERT_NE(WritePrivateProfileStringA(section.c_str(), key.c_str(), "&H8080", ansiPath.c_str()),
            0);

  std::ifstream in(folder + "/Keeper.ini", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "[System]\r\n\xBB\xDD\xCC\xDF\xD9\x82\xCC\x90\x46=&H8080\r\n");

  char buffer[16];
  EXPECT_EQ(GetPrivateProfileStringA("SYSTEM", key.c_str(), "???", buffer, sizeof buffer,
                                     ansiPath.c_str()),
            6u);
  EXPECT_STREQ(buffer, "&H8080");
  unlink((folder + "/Keeper.ini").c_str());
  rmdir(folder.c_str());
}

TEST_F(ProfileFile, WriteKeepsModeAndLeavesNoTemporaryFile) {
  Store("[S]\r\nk=1\r\n");
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  ASSERT_NE(WritePrivateProfileStringA("S", "k", "2", path_.c_str()), 0);
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Keeper.ini"});
}

// A linked profile file is written where the link points; the link stays a link. The same holds
// for a link to a file that does not exist yet.
TEST_F(ProfileFile, WriteGoesThroughALink) {
  const std::string real = dir_ + "/real.ini";
  std::ofstream(real, std::ios::binary) << "[S]\r\nk=1\r\n";
  ASSERT_EQ(symlink("real.ini", path_.c_str()), 0);
  ASSERT_NE(WritePrivateProfileStringA("S", "k", "2", path_.c_str()), 0);
  struct stat st {};
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Contents(), "[S]\r\nk=2\r\n");

  const std::string later = dir_ + "/later.ini";
  const std::string dangling = dir_ + "/dangling.ini";
  ASSERT_EQ(symlink("later.ini", dangling.c_str()), 0);
  ASSERT_NE(WritePrivateProfileStringA("S", "k", "3", dangling.c_str()), 0);
  ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buffer, sizeof buffer, later.c_str()), 1u);
  EXPECT_STREQ(buffer, "3");
}

TEST_F(ProfileFile, WriteIntoMissingFolderFails) {
  const std::string path = dir_ + "/missing/Keeper.ini";
  EXPECT_EQ(WritePrivateProfileStringA("S", "k", "1", path.c_str()), 0);
  EXPECT_EQ(WritePrivateProfileStringA("S", "k", "1", nullptr), 0);
  EXPECT_EQ(WritePrivateProfileStringA(nullptr, "k", "1", path_.c_str()), 0);
}

// Guards the atomic replacement: when no new file can be made beside the old one, or the old one
// is read-only, the write fails and the old file stays whole, with no partial or temporary file
// left.
TEST_F(ProfileFile, FailedWriteLeavesOldFileWhole) {
  struct Row {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
  };
  const Row rows[] = {{"FolderNotWritable", 0555, 0644}, {"FileReadOnly", 0777, 0444}};
  const std::string before = "[S]\r\nk=1\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    chmod(path_.c_str(), 0644);
    Store(before);
    ASSERT_EQ(chmod(path_.c_str(), row.fileMode), 0);
    ASSERT_EQ(chmod(dir_.c_str(), row.folderMode), 0);
    // Root may write anything: the write runs in a child that gives up root first.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
      _exit(WritePrivateProfileStringA("S", "k", "2", path_.c_str()) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Keeper.ini"});
  }
}

// Guards the lock and re-read: two processes storing different keys of one file at the same time
// must not lose each other's keys.
TEST_F(ProfileFile, ConcurrentWritersLoseNoKey) {
  constexpr int kKeys = 150;
  std::vector<pid_t> children;
  for (const char* prefix : {"A", "B"}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = prefix + std::to_string(i);
        // Both writers also fight over one shared key.
        if (WritePrivateProfileStringA("Shared", key.c_str(), "1", path_.c_str()) == 0 ||
            WritePrivateProfileStringA(prefix, "count", std::to_string(i).c_str(), path_.c_str()) ==
                0)
          _exit(1);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int missing = 0;
  for (const char* prefix : {"A", "B"})
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = prefix + std::to_string(i);
      if (GetPrivateProfileIntA("Shared", key.c_str(), 0, path_.c_str()) != 1) ++missing;
    }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(GetPrivateProfileIntA("A", "count", -1, path_.c_str()), kKeys - 1);
  EXPECT_EQ(GetPrivateProfileIntA("B", "count", -1, path_.c_str()), kKeys - 1);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Keeper.ini"});
}

}  // namespace
