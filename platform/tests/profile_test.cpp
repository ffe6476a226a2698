// SPDX-License-Identifier: GPL-3.0-or-later
// The profile routines on real files: what they read, the bytes they write, that writes are
// atomic and lose nothing when two processes write at once, that files which are not files are
// left alone, that a write keeps what it replaces, and where a write goes that may not go where
// the file is.
#include "platform/profile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/child_check.h"
#include "common/testing/row_name.h"
#include "platform/codepage.h"
#include "platform/winapi.h"

namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// The unprivileged user that root's tests write as.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

bool IsRoot() {
  return geteuid() == 0;
}

std::string MakeTempFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  // Open to the other user, who must reach the files inside.
  chmod(pattern.c_str(), 0755);
  return pattern;
}

void RemoveTree(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0755);
    if (DIR* d = opendir(path.c_str())) {
      std::vector<std::string> names;
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          names.push_back(e->d_name);
      closedir(d);
      for (const auto& name : names) RemoveTree(path + "/" + name);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs body in a child process and returns its exit status (0 when every CHILD_CHECK held).
// With asUnprivileged, a child of root first becomes the other user; a test that needs that
// skips when not run as root. alarm() turns a child that blocks into a failure.
int RunInChild(const std::function<void()>& body, bool asUnprivileged = false) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    alarm(20);
    if (asUnprivileged && IsRoot() && (setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0))
      _exit(3);
    InChild(body);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

class ProfileFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempFolder("platform-profile");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/Keeper.ini";
    // Redirected writes land in a configuration folder of the test's own.
    config_ = MakeTempFolder("platform-config");
    ASSERT_FALSE(config_.empty());
    if (IsRoot()) {
      ASSERT_EQ(chown(config_.c_str(), kOtherUser, kOtherGroup), 0);
    }
    const char* old = getenv("XDG_CONFIG_HOME");
    if (old != nullptr) oldConfig_ = old;
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    if (oldConfig_)
      setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    RemoveTree(dir_);
    RemoveTree(config_);
  }

  void Store(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Contents() const { return FileText(path_); }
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
  std::string Redirected() const { return config_ + "/orvald/VirtualStore" + path_; }
  int32_t Write(const char* section, const char* key, const char* value) const {
    return WritePrivateProfileStringA(section, key, value, path_.c_str());
  }
  int32_t ReadInt(const char* section, const char* key, int32_t fallback) const {
    return GetPrivateProfileIntA(section, key, fallback, path_.c_str());
  }
  std::string ReadString(const char* section, const char* key, const char* fallback = "???",
                         uint32_t size = 2600) const {
    std::vector<char> buffer(size + 1, 'X');
    const uint32_t n =
        GetPrivateProfileStringA(section, key, fallback, buffer.data(), size, path_.c_str());
    EXPECT_EQ(n, strlen(buffer.data()));
    return buffer.data();
  }

  std::string dir_;
  std::string path_;
  std::string config_;
  std::optional<std::string> oldConfig_;
};

// --- Reading ------------------------------------------------------------------------------------

struct StringRead {
  const char* name;
  const char* file;  // nullptr: no file at all
  const char* section;
  const char* key;
  const char* fallback;
  uint32_t size;
  const char* expected;
};

class ProfileStringRead : public ProfileFile, public testing::WithParamInterface<StringRead> {};

TEST_P(ProfileStringRead, CopiesValueOrDefault) {
  const StringRead& r = GetParam();
  if (r.file != nullptr) Store(r.file);
  EXPECT_EQ(ReadString(r.section, r.key, r.fallback, r.size), r.expected);
}

// "あ" is 0x82 0xA0.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileStringRead,
    testing::Values(
        StringRead{"NoFile", nullptr, "FORM", "Left", "???", 2600, "???"},
        StringRead{"MissingKey", "[FORM]\r\nTop=5\r\n", "FORM", "Left", "???", 2600, "???"},
        StringRead{"MissingSection", "[FORM]\r\nTop=5\r\n", "Text", "Top", "???", 2600, "???"},
        StringRead{"EmptyValueIsEmpty", "[FORM]\r\nTop=\r\n", "FORM", "Top", "???", 2600, ""},
        StringRead{"NullSectionReadsAsMissing", "[FORM]\r\nTop=5\r\n", nullptr, "Top", "d", 2600,
                   "d"},
        StringRead{"CutToBuffer", "[S]\r\nk=abcdef\r\n", "S", "k", "", 4, "abc"},
        StringRead{"BufferOfOneHoldsOnlyTheNul", "[S]\r\nk=abcdef\r\n", "S", "k", "", 1, ""},
        StringRead{"JustFits", "[S]\r\nk=abcdef\r\n", "S", "k", "", 7, "abcdef"},
        StringRead{"DefaultCutToBuffer", "[S]\r\n", "S", "missing", "???", 3, "??"},
        StringRead{"DefaultLosesTrailingBlanks", nullptr, "S", "k", "abc \t ", 2600, "abc"},
        StringRead{"DefaultKeepsLeadingBlanks", nullptr, "S", "k", "  abc", 2600, "  abc"},
        StringRead{"DefaultOfBlanksIsEmpty", nullptr, "S", "k", "   ", 2600, ""},
        StringRead{"CutInsideDoubleByteDropsIt", "[S]\r\nk=a\x82\xA0z\r\n", "S", "k", "", 3, "a"},
        StringRead{"CutAfterDoubleByteKeepsIt", "[S]\r\nk=a\x82\xA0z\r\n", "S", "k", "", 4,
                   "a\x82\xA0"},
        StringRead{"DefaultCutInsideDoubleByte", nullptr, "S", "k", "\x82\xA0\x82\xA0", 4,
                   "\x82\xA0"},
        StringRead{"SpacedSectionFoundByPlainName", "[ spaced ]\r\nk=v\r\n", "spaced", "k", "",
                   2600, "v"},
        StringRead{"SpacedSectionFoundBySpacedName", "[ spaced ]\r\nk=v\r\n", " spaced ", "k", "",
                   2600, "v"}),
    testing_support::RowName());

// A buffer of no bytes is not touched, not even by the NUL.
TEST_F(ProfileFile, BufferOfZeroCopiesNothing) {
  Store("[S]\r\nk=abcdef\r\n");
  char untouched[2] = {'Q', 'Q'};
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", untouched, 0, path_.c_str()), 0u);
  EXPECT_EQ(untouched[0], 'Q');
}

struct IntRead {
  const char* name;
  const char* file;  // nullptr: no file at all
  const char* section;
  const char* key;
  int32_t expected;  // read with the default -7
};

class ProfileIntRead : public ProfileFile, public testing::WithParamInterface<IntRead> {};

TEST_P(ProfileIntRead, ReadsValueOrDefault) {
  const IntRead& r = GetParam();
  if (r.file != nullptr) Store(r.file);
  EXPECT_EQ(ReadInt(r.section, r.key, -7), r.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileIntRead,
    testing::Values(
        IntRead{"NoFile", nullptr, "FORM", "Left", -7},
        IntRead{"MissingKey", "[FORM]\r\nTop=5\r\n", "FORM", "Left", -7},
        IntRead{"Plain", "[FORM]\r\nTop=5\r\n", "FORM", "Top", 5},
        IntRead{"Negative", "[FORM]\r\nTop=-1095\r\n", "FORM", "Top", -1095},
        IntRead{"NoDigitsIsZero", "[FORM]\r\nLeft=???\r\n", "FORM", "Left", 0},
        IntRead{"EmptyIsDefault", "[FORM]\r\nFrmKeeperLeft=\r\n", "FORM", "FrmKeeperLeft", -7},
        IntRead{"BlanksAreDefault", "[FORM]\r\nFrmKeeperLeft= \t \r\n", "FORM", "FrmKeeperLeft",
                -7},
        IntRead{"QuotedBlanksAreDefault", "[FORM]\r\nLeft=\" \"\r\n", "FORM", "Left", -7},
        IntRead{"Hex", "[FORM]\r\nLeft=0x100\r\n", "FORM", "Left", 256},
        IntRead{"SpacedSection", "[ FORM ]\r\nLeft=3\r\n", " FORM", "Left", 3}),
    testing_support::RowName());

// --- Writing ------------------------------------------------------------------------------------

TEST_F(ProfileFile, WritesNewFileWithCrlf) {
  ASSERT_NE(Write("FORM", "FrmKeeperLeft", " 1000"), 0);
  ASSERT_NE(Write("FORM", "FrmKeeperTop", " 1000"), 0);
  ASSERT_NE(Write("Text", "k", "v"), 0);
  ASSERT_NE(Write("form", "frmkeeperleft", " 1095"), 0);
  EXPECT_EQ(Contents(),
            "[FORM]\r\nFrmKeeperLeft= 1095\r\nFrmKeeperTop= 1000\r\n\r\n[Text]\r\nk=v\r\n");
  EXPECT_EQ(ReadInt("FORM", "FrmKeeperLeft", 0), 1095);
}

// Guards a save of several entries against being kept in part: an entry that cannot be stored, or
// a whole that would pass the largest size while the first entries alone fit, stores none of them
// and leaves the file as it was.
TEST_F(ProfileFile, SeveralEntriesAreStoredTogetherOrNotAtAll) {
  using platform::ProfileEntry;
  Store("[FORM]\r\nFrmKeeperLeft=1\r\nold=1\r\n");
  const ProfileEntry save[] = {
      {"FORM", "FrmKeeperLeft", " 1095"}, {"Text", "k", "v"}, {"FORM", "old", nullptr}};
  ASSERT_TRUE(platform::WritePrivateProfileEntries(save, path_.c_str()));
  EXPECT_EQ(Contents(), "[FORM]\r\nFrmKeeperLeft= 1095\r\n\r\n[Text]\r\nk=v\r\n");

  const std::string small = Contents();
  const ProfileEntry unstorable[] = {{"FORM", "FrmKeeperLeft", " 2"}, {"Text", "k", "a\r\nb"}};
  EXPECT_FALSE(platform::WritePrivateProfileEntries(unstorable, path_.c_str()));
  EXPECT_EQ(Contents(), small);

  std::string large = small + "; ";
  large.resize((4 << 20) - 3, '-');
  large += "\r\n";
  Store(large);
  const ProfileEntry past[] = {{"FORM", "FrmKeeperLeft", " 10950"}, {"Text", "k", "longer"}};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(platform::WritePrivateProfileEntries(past, path_.c_str()));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Contents() == large) << "stored in part";
  EXPECT_NE(told.find(path_), std::string::npos) << told;
}

// Writes in a row and what they leave: the file's bytes (or no file) and what one key reads.
struct WriteStep {
  const char* section;
  const char* key;
  const char* value;
  bool written;  // what the write answers
};

struct WriteRun {
  const char* name;
  const char* before;  // nullptr: no file at all
  std::vector<WriteStep> steps;
  const char* after;  // nullptr: still no file
  const char* readKey;
  const char* read;  // ReadString("S", readKey)
};

class ProfileWriteRun : public ProfileFile, public testing::WithParamInterface<WriteRun> {};

TEST_P(ProfileWriteRun, LeavesWhatReadsBack) {
  const WriteRun& r = GetParam();
  if (r.before != nullptr) Store(r.before);
  for (const WriteStep& step : r.steps)
    EXPECT_EQ(Write(step.section, step.key, step.value) != 0, step.written)
        << (step.key ? step.key : "(no key)");
  if (r.after == nullptr) {
    EXPECT_TRUE(Entries().empty()) << Contents();
  } else {
    EXPECT_EQ(Contents(), r.after);
  }
  EXPECT_EQ(ReadString("S", r.readKey), r.read);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileWriteRun,
    testing::Values(
        // Each write added a line " k=..." of its own, and "k" read the first.
        WriteRun{"KeysTrimmedAsSectionsAre",
                 nullptr,
                 {{"S", " k", "1", true}, {"S", " k", "2", true}},
                 "[S]\r\nk=2\r\n",
                 "k",
                 "2"},
        WriteRun{"SpacedKeyRemoved",
                 "[S]\r\nk=1\r\nj=2\r\n",
                 {{"S", "k\t", nullptr, true}},
                 "[S]\r\nj=2\r\n",
                 "k",
                 "???"},
        // Reported as written, then read as a comment: the default came back.
        WriteRun{"KeyBeginningWithSemicolonReadsBack",
                 nullptr,
                 {{"S", ";k", "w", true}, {"S", ";k", "v", true}},
                 "[S]\r\n;k=v\r\n",
                 ";k",
                 "v"},
        // The first section was hidden behind the mark and a second one added at the end.
        WriteRun{"ByteOrderMarkSkippedAndKept",
                 "\xEF\xBB\xBF[S]\r\nk=1\r\n",
                 {{"S", "j", "2", true}},
                 "\xEF\xBB\xBF[S]\r\nk=1\r\nj=2\r\n",
                 "k",
                 "1"},
        // An empty file was left behind.
        WriteRun{"RemovingFromMissingFileMakesNone",
                 nullptr,
                 {{"S", "k", nullptr, true}, {"S", nullptr, nullptr, true}},
                 nullptr,
                 "k",
                 "???"},
        WriteRun{"LineWithoutEqualsTakesTheValue",
                 "[S]\r\nk\r\n",
                 {{"S", "k", "1", true}},
                 "[S]\r\nk=1\r\n",
                 "k",
                 "1"},
        WriteRun{
            "ValueThatWouldNotReadBackIsRefused",
            "[S]\r\nk=1\r\n",
            {{"S", "k", "2\r\n[T]", false}, {"S", "a=b", "2", false}, {"S\n", "k", "2", false}},
            "[S]\r\nk=1\r\n",
            "k",
            "1"}),
    testing_support::RowName());

TEST_F(ProfileFile, ReplacingKeepsOtherLinesByteForByte) {
  const std::string before =
      "; Keeper settings\n[FORM]\r\nFrmKeeperLeft= 1000\r\nUnknown=1\r\n\r\n[Text]\rx=y\r";
  Store(before);
  ASSERT_NE(Write("FORM", "FrmKeeperLeft", " 2000"), 0);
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
  EXPECT_EQ(FileText(folder + "/Keeper.ini"),
            "[System]\r\n\xBB\xDD\xCC\xDF\xD9\x82\xCC\x90\x46=&H8080\r\n");

  char buffer[16];
  EXPECT_EQ(GetPrivateProfileStringA("SYSTEM", key.c_str(), "???", buffer, sizeof buffer,
                                     ansiPath.c_str()),
            6u);
  EXPECT_STREQ(buffer, "&H8080");
}

TEST_F(ProfileFile, WriteKeepsModeAndLeavesNoTemporaryFile) {
  Store("[S]\r\nk=1\r\n");
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  ASSERT_NE(Write("S", "k", "2"), 0);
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
  ASSERT_NE(Write("S", "k", "2"), 0);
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
  EXPECT_EQ(FileText(later), "[S]\r\nk=3\r\n");
}

TEST_F(ProfileFile, WriteIntoMissingFolderFails) {
  const std::string path = dir_ + "/missing/Keeper.ini";
  EXPECT_EQ(WritePrivateProfileStringA("S", "k", "1", path.c_str()), 0);
  EXPECT_EQ(WritePrivateProfileStringA("S", "k", "1", nullptr), 0);
  EXPECT_EQ(Write(nullptr, "k", "1"), 0);
  struct stat st {};
  EXPECT_NE(stat((config_ + "/orvald").c_str(), &st), 0) << "a missing folder is no refusal";
}

// A file nobody may write stays as it is, for root too, and is not copied aside either.
TEST_F(ProfileFile, ReadOnlyFileIsRefusedForEveryone) {
  const std::string before = "[S]\r\nk=1\r\n";
  Store(before);
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  EXPECT_EQ(Write("S", "k", "2"), 0);
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Keeper.ini"});
  struct stat st {};
  EXPECT_NE(stat(Redirected().c_str(), &st), 0);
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
        if (Write("Shared", key.c_str(), "1") == 0 ||
            Write(prefix, "count", std::to_string(i).c_str()) == 0)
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
      if (ReadInt("Shared", key.c_str(), 0) != 1) ++missing;
    }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(ReadInt("A", "count", -1), kKeys - 1);
  EXPECT_EQ(ReadInt("B", "count", -1), kKeys - 1);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Keeper.ini"});
}

// --- Files that are not files -------------------------------------------------------------------

struct NotAFile {
  const char* name;
  mode_t type;
};

class ProfileNotAFile : public ProfileFile, public testing::WithParamInterface<NotAFile> {
 protected:
  // Puts a node of the row's kind where the profile file belongs.
  void Plant() {
    switch (GetParam().type) {
      case S_IFIFO:
        ASSERT_EQ(mkfifo(path_.c_str(), 0666), 0);
        break;
      case S_IFSOCK: {
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path_.size(), sizeof address.sun_path);
        path_.copy(address.sun_path, path_.size());
        ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        break;
      }
      case S_IFCHR:
        // The null device, made here so that nothing outside the test folder is at stake.
        if (!IsRoot()) GTEST_SKIP() << "making a device needs root";
        ASSERT_EQ(mknod(path_.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        break;
    }
  }
  void TearDown() override {
    if (socket_ >= 0) close(socket_);
    ProfileFile::TearDown();
  }
  int socket_ = -1;
};

// Guards the non-blocking open: a FIFO blocked open() for ever, and a write put a regular file in
// place of the node. Every call runs in a child that an alarm ends if it blocks.
TEST_P(ProfileNotAFile, ReadsAsMissingAndIsNotWritten) {
  Plant();
  if (IsSkipped()) return;
  EXPECT_EQ(RunInChild([this] {
              CHILD_CHECK(ReadInt("FORM", "FrmKeeperLeft", 1000) == 1000);
              CHILD_CHECK(ReadString("FORM", "FrmKeeperLeft") == "???");
              CHILD_CHECK(Write("FORM", "FrmKeeperLeft", "1095") == 0);
            }),
            0);
  struct stat st {};
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IFMT, GetParam().type) << "the node was replaced";
  EXPECT_EQ(Entries(), std::vector<std::string>{"Keeper.ini"});
  EXPECT_NE(lstat(Redirected().c_str(), &st), 0) << "a node is no refusal to copy aside";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProfileNotAFile,
                         testing::Values(NotAFile{"Fifo", S_IFIFO}, NotAFile{"Socket", S_IFSOCK},
                                         NotAFile{"Device", S_IFCHR}),
                         testing_support::RowName());

// --- Files too large to be profile files ------------------------------------------------------

// Guards against a file of gigabytes named like a profile: keeper read a 4 GB Keeper.ini whole at
// every read, for over a minute and 4 GB of memory. Past 4 MiB a file is neither read nor
// written, and standard error hears of it once.
TEST_F(ProfileFile, AFileLargerThanAProfileIsNeitherReadNorWrittenAndToldOnce) {
  Store("[S]\r\nk=1\r\n");
  ASSERT_EQ(truncate(path_.c_str(), (4 << 20) + 1), 0);  // sparse: no 4 MiB written
  struct stat before {};
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadInt("S", "k", 7), 7);
  EXPECT_EQ(ReadString("S", "k"), "???");
  EXPECT_EQ(Write("S", "k", "2"), 0);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
  EXPECT_NE(told.find(path_), std::string::npos) << told;
  struct stat after {};
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Contents().substr(0, 11), std::string("[S]\r\nk=1\r\n\0", 11));
  EXPECT_EQ(Entries(), std::vector<std::string>{"Keeper.ini"});
}

TEST_F(ProfileFile, AFileOfTheLargestSizeIsReadAndWritten) {
  Store("[S]\r\nk=1\r\n");
  ASSERT_EQ(truncate(path_.c_str(), 4 << 20), 0);
  EXPECT_EQ(ReadInt("S", "k", 7), 1);
  EXPECT_NE(Write("S", "k", "2"), 0);
  EXPECT_EQ(ReadInt("S", "k", 7), 2);
}

// Guards against a write that makes a file too large for the next read: keeper read a file of
// 4 MiB, saved into it, and found its defaults at the next start. One more byte is written up to
// the limit and refused past it, with the file left as it was and a line on standard error.
TEST_F(ProfileFile, AWriteStopsAtTheLargestSize) {
  for (const off_t size : {off_t{(4 << 20) - 1}, off_t{4 << 20}}) {
    Store("[S]\r\nk=1\r\n");
    ASSERT_EQ(truncate(path_.c_str(), size), 0);
    const bool fits = size < (4 << 20);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Write("S", "k", "12") != 0, fits) << size;
    const std::string told = testing::internal::GetCapturedStderr();
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, fits ? size + 1 : size);
    EXPECT_EQ(ReadInt("S", "k", 7), fits ? 12 : 1) << size;
    EXPECT_EQ(told.find(path_) != std::string::npos, !fits) << told;
  }
}

// --- What a write keeps -------------------------------------------------------------------------

// Guards the owner of a file that root writes: the rename used to hand the file to root, after
// which its owner could no longer write it.
TEST_F(ProfileFile, RootWriteKeepsOwnerGroupAndMode) {
  if (!IsRoot()) GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(chown(dir_.c_str(), kOtherUser, kOtherGroup), 0);
  Store("[S]\r\nk=1\r\n");
  ASSERT_EQ(chown(path_.c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  ASSERT_NE(Write("S", "k", "2"), 0);
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOtherUser);
  EXPECT_EQ(st.st_gid, kOtherGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Contents(), "[S]\r\nk=2\r\n");
  EXPECT_EQ(RunInChild([this] { CHILD_CHECK(Write("S", "k", "3") != 0); }, true), 0);
  EXPECT_EQ(Contents(), "[S]\r\nk=3\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"Keeper.ini"});
}

// Guards the in-place rewrite of a file whose folder takes no new file: the temporary file had
// nowhere to go, so a writable file could not be updated.
TEST_F(ProfileFile, WritableFileInClosedFolderIsRewrittenInPlace) {
  Store("[S]\r\nk=1\r\n");
  // Root's child writes as the other user, who owns the file but not the folder.
  if (IsRoot()) {
    ASSERT_EQ(chown(path_.c_str(), kOtherUser, kOtherGroup), 0);
  }
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  struct stat before {};
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  EXPECT_EQ(RunInChild([this] { CHILD_CHECK(Write("S", "k", "22") != 0); }, true), 0);
  struct stat after {};
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Contents(), "[S]\r\nk=22\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"Keeper.ini"});
  struct stat st {};
  EXPECT_NE(stat(Redirected().c_str(), &st), 0) << "a writable file is written where it is";
}

// Guards the hard links of a profile file: the rename left the other names with the old text.
TEST_F(ProfileFile, FileWithHardLinksIsRewrittenInPlace) {
  Store("[S]\r\nk=1\r\nlong=" + std::string(100, 'x') + "\r\n");
  const std::string other = dir_ + "/other.ini";
  ASSERT_EQ(link(path_.c_str(), other.c_str()), 0);
  ASSERT_NE(Write("S", "long", nullptr), 0);
  EXPECT_EQ(Contents(), "[S]\r\nk=1\r\n") << "the rewrite is cut to the new length";
  EXPECT_EQ(FileText(other), "[S]\r\nk=1\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
}

// Guards the temporary file of a writer that is killed: each one used to stay for ever.
TEST_F(ProfileFile, KilledWritersLeaveNothingAfterTheNextWrite) {
  const std::string big(1 << 20, 'v');
  for (int round = 0; round < 30; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) Write("S", "k", (std::to_string(i) + big).c_str());
    }
    usleep(static_cast<useconds_t>(2000 + round * 700));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
  ASSERT_NE(Write("S", "k", "done"), 0);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Keeper.ini"});
  EXPECT_EQ(ReadString("S", "k"), "done");
}

// What a writer killed between naming its new text and renaming it leaves: the next write
// removes it.
TEST_F(ProfileFile, LeftoverNewTextIsRemovedByTheNextWrite) {
  Store("[S]\r\nk=1\r\n");
  std::ofstream(dir_ + "/.Keeper.ini.orvald-new", std::ios::binary) << "[S]\r\nk=half";
  ASSERT_NE(Write("S", "k", "2"), 0);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Keeper.ini"});
  EXPECT_EQ(Contents(), "[S]\r\nk=2\r\n");
}

// Whatever the next write cannot remove from the temporary name (here a folder) must not stop
// every later write: the file is then rewritten in place.
TEST_F(ProfileFile, AnOccupiedTemporaryNameDoesNotStopTheWrites) {
  Store("[S]\r\nk=1\r\n");
  ASSERT_EQ(mkdir((dir_ + "/.Keeper.ini.orvald-new").c_str(), 0700), 0);
  ASSERT_NE(Write("S", "k", "2"), 0);
  ASSERT_NE(Write("S", "k", "3"), 0);
  EXPECT_EQ(Contents(), "[S]\r\nk=3\r\n");
}

// --- Redirected writes --------------------------------------------------------------------------

// A profile the writer may not create where it belongs goes to the writer's VirtualStore, and
// reads find it there.
TEST_F(ProfileFile, FolderThatTakesNoFileRedirectsTheWrite) {
  // Root's child writes as the other user; anyone else is refused by the mode of a folder of
  // their own.
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  EXPECT_EQ(RunInChild(
                [this] {
                  CHILD_CHECK(Write("FORM", "FrmKeeperLeft", "1095") != 0);
                  CHILD_CHECK(ReadInt("FORM", "FrmKeeperLeft", 0) == 1095);
                  CHILD_CHECK(Write("Text", "Text1", "abc") != 0);
                  CHILD_CHECK(ReadString("Text", "Text1") == "abc");
                },
                true),
            0);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(FileText(Redirected()), "[FORM]\r\nFrmKeeperLeft=1095\r\n\r\n[Text]\r\nText1=abc\r\n");
  struct stat st {};
  ASSERT_EQ(stat((config_ + "/orvald/VirtualStore").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "the store is private";
}

// The redirected copy starts as the original, so that the entries the writer did not change
// still read; the original stays as it was, and is what others read.
TEST_F(ProfileFile, RedirectedCopyStartsFromTheOriginalAndHidesIt) {
  if (!IsRoot()) GTEST_SKIP() << "a file its reader may not write needs another user";
  const std::string original = "[FORM]\r\nFrmKeeperLeft=1000\r\nFrmKeeperTop=2000\r\n";
  Store(original);
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  EXPECT_EQ(RunInChild(
                [this] {
                  CHILD_CHECK(ReadInt("FORM", "FrmKeeperLeft", 0) == 1000);
                  CHILD_CHECK(Write("FORM", "FrmKeeperLeft", "1095") != 0);
                  CHILD_CHECK(ReadInt("FORM", "FrmKeeperLeft", 0) == 1095);
                  CHILD_CHECK(ReadInt("FORM", "FrmKeeperTop", 0) == 2000);
                },
                true),
            0);
  EXPECT_EQ(Contents(), original);
  EXPECT_EQ(FileText(Redirected()), "[FORM]\r\nFrmKeeperLeft=1095\r\nFrmKeeperTop=2000\r\n");
  const std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(ReadInt("FORM", "FrmKeeperLeft", 0), 1000) << "another user reads the original";
  setenv("HOME", home.c_str(), 1);
}

// Once there is a redirected copy, writes go on going there, even when the original could now
// be written: reads take the copy, and must see the writes.
TEST_F(ProfileFile, WritesFollowAnExistingRedirectedCopy) {
  Store("[S]\r\nk=1\r\n");
  const std::string copy = Redirected();
  for (size_t slash = copy.find('/', config_.size() + 1); slash != std::string::npos;
       slash = copy.find('/', slash + 1))
    mkdir(copy.substr(0, slash).c_str(), 0700);
  std::ofstream(copy, std::ios::binary) << "[S]\r\nk=5\r\n";
  EXPECT_EQ(ReadInt("S", "k", 0), 5);
  ASSERT_NE(Write("S", "k", "6"), 0);
  EXPECT_EQ(ReadInt("S", "k", 0), 6);
  EXPECT_EQ(Contents(), "[S]\r\nk=1\r\n");
}

}  // namespace
